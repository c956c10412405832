#include "window_session.h"

#include "answer_lines.h"

#include "controls/box_line.h"
#include "controls/led_check.h"
#include "link/protocol.h"
#include "ui/main_pages.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include <map>

bool showActivated(TForm1 &form)
{
    form.show();
    // On a bare X server no window manager hands the new window the focus; the driver asks
    // for it, as a window manager would on mapping the window.
    form.activateWindow();
    return runUntil([&] { return form.activated(); }, 5000);
}

namespace {

// Brings every value display into view once: a display out of view takes its newest value
// only when it comes into view.
void showEveryDisplay(TForm1 &form)
{
    form.PC_Main->setCurrentIndex(Quorlin::AdcPage);
    runFor(20);
    form.PC_Main->setCurrentIndex(Quorlin::DigitalIoPage);
    for (int port = 0; port < Quorlin::PortCount; ++port) {
        form.PC_Dig_IO->setCurrentIndex(port);
        runFor(20);
    }
}

} // namespace

// Whether the window shows what the last line of each channel and port in the first
// `written` lines of the endless flood left, once each display has been in view.
bool finalStateExact(TForm1 &form, const QByteArray &flood, qint64 written)
{
    const qint64 lines = flood.size() / LineBytes;
    showEveryDisplay(form);
    std::map<int, int> adc;
    std::map<int, int> port;
    for (qint64 n = written - 1; n >= 0 && n >= written - lines; --n) {
        const qint64 k = n % lines;
        const QByteArrayView line(flood.constData() + k * LineBytes, LineBytes - 1);
        const Quorlin::Answer answer = Quorlin::command(line);
        if (const auto *a = std::get_if<Quorlin::AdcAnswer>(&answer))
            adc.emplace(a->channel, a->value);
        else if (const auto *r = std::get_if<Quorlin::RegisterAnswer>(&answer))
            port.emplace(r->port, r->value);
    }
    bool exact = true;
    for (const auto &[channel, value] : adc)
        exact = exact && form.PB[channel]->value() == value
            && form.V_ADC[channel]->text() == QString::number(value);
    for (const auto &[index, value] : port)
        exact = exact
            && form.V_IO[index]->text() == QString::fromLatin1(Quorlin::hexByte(quint8(value)))
            && TForm1::getBoxValue(form.IO[index]) == value;
    return exact;
}

bool OpenWindow::open(int page, bool receiveLog)
{
    if (!pty.isValid() || !pty.linkAs(benchRuntimeDir(), 1)) {
        error = QStringLiteral("no pseudo-terminal: %1").arg(pty.error());
        return false;
    }
    form = std::make_unique<TForm1>();
    if (!showActivated(*form)) {
        error = QStringLiteral("the window was never activated");
        return false;
    }
    form->Btn_ComOpen->click();
    if (!form->LED_Comport->isChecked()) {
        error = QStringLiteral("the port did not open");
        return false;
    }
    form->PC_Main->setCurrentIndex(Quorlin::AdcPage);
    for (QCheckBox *box : form->CB_A)
        box->click();
    form->PC_Main->setCurrentIndex(Quorlin::DebugPage);
    if (receiveLog)
        form->CB_RX_en->click();
    form->PC_Main->setCurrentIndex(page);
    runFor(100);
    // The reads that the ADC page sent while it was in view.
    pty.drainMaster();
    return true;
}
