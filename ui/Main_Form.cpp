#include "ui/Main_Form.h"

#include "controls/box_line.h"
#include "controls/combo_list.h"
#include "controls/led_check.h"
#include "controls/log_pane.h"
#include "link/baud_rates.h"
#include "link/windows1252.h"
#include "serial/com_port.h"
#include "serial/display_text.h"
#include "serial/open_diagnosis.h"
#include "serial/port_names.h"
#include "timer/prec_timer.h"
#include "ui/adc_history_entry.h"
#include "ui/main_pages.h"
#include "ui/repaint_pacer.h"
#include "ui/shown_values.h"
#include "ui/start_entries.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextDocument>

#include <algorithm>
#include <utility>

using namespace Quorlin;

namespace {

QString closedText()
{
    return QStringLiteral("Comport = closed");
}

// What a user at a bench needs besides the bare failure: which device was tried (or the
// text typed, when it is no port name), why it failed and what helps.
QString openFailureDetails(const QString &typed, const QString &name, const QString &reason)
{
    return OpenDiagnosis::openFailure(typed, devicePath(name), reason);
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
{
    buildUi();
    m_link = new BoardLink(ComPort, this);
    m_repaintPacer = new RepaintPacer(this);
    m_shownValues = new ShownValues(this);
    bindEvents();
    m_adcHistory = new AdcHistoryEntry(this);
}

TForm1::~TForm1()
{
    // A log still being saved when the window closes is saved to the end; a failure of it,
    // with no window left to show a box in, goes to standard error.
    m_closing = true;
    for (LogPane *memo : { Memo_TX, Memo_RX })
        memo->waitForSaved();
    // The controls outlive this body: a list that loses the focus while it is destroyed
    // still signals, and must not reach handlers of a window that is gone.
    for (QObject *child : findChildren<QObject *>())
        QObject::disconnect(child, nullptr, this, nullptr);
    // The unfinished line dies with the link; the port closes with its component.
    ComPort->close();
}

void TForm1::bindEvents()
{
    connect(PC_Main, &QTabWidget::currentChanged, this, &TForm1::PC_MainChange);
    connect(PC_Dig_IO, &QTabWidget::currentChanged, this, &TForm1::PC_Dig_IOChange);
    connect(Btn_ComOpen, &QPushButton::clicked, this, &TForm1::Btn_ComOpenClick);
    connect(Btn_ComCLose, &QPushButton::clicked, this, &TForm1::Btn_ComCLoseClick);
    for (int port = 0; port < PortCount; ++port) {
        connect(DDR[port], &TBoxLine::clicked, this, &TForm1::DDR_Change);
        connect(IO[port], &TBoxLine::clicked, this, &TForm1::IO_Change);
    }
    connect(Btn_Read_IO, &QPushButton::clicked, this, &TForm1::Btn_Read_IOClick);
    // The program never sets these boxes, so every change of one is the user's: a click, a
    // key, or an assistive tool's toggle, which changes the box without a click.
    connect(CB_IO_Start, &QCheckBox::toggled, this, &TForm1::CB_IO_StartClick);
    connect(CB_IO_Speed, &ComboList::changed, this, &TForm1::CB_IO_SpeedChange);
    for (QCheckBox *box : CB_A)
        connect(box, &QCheckBox::toggled, this, [this, box] { CB_Click(box); });
    connect(CB_ADC_Speed, &ComboList::changed, this, &TForm1::CB_ADC_SpeedChange);
    connect(Btn_Send, &QPushButton::clicked, this, &TForm1::Btn_SendClick);
    connect(Btn_TX_CLR, &QPushButton::clicked, this, &TForm1::Btn_TX_CLRClick);
    connect(Btn_RX_CLR, &QPushButton::clicked, this, &TForm1::Btn_RX_CLRClick);
    for (LogPane *memo : { Memo_TX, Memo_RX }) {
        connect(memo, &LogPane::saveFailed, this, [this](const QString &reason) {
            reportError(QStringLiteral("Error : Protokoll konnte nicht gespeichert werden"), reason,
                Repeats::SameDetails);
        });
    }

    connect(m_link, &BoardLink::received, this, &TForm1::ComPortRxChar);
    connect(m_link, &BoardLink::lost, this, &TForm1::portLost);
    connect(m_link, &BoardLink::drained, this, [this] { m_stallReported = false; });
    // A line is logged once it has gone to the device, not while it waits for a board that
    // takes nothing: what the log shows went out.
    connect(m_link, &BoardLink::written, this, [this](QByteArrayView shown) {
        if (CB_TX_en->isChecked())
            Memo_TX->appendLine(shown);
    });

    // Programmatic changes count too: a timer must wake whenever its tick could act.
    connect(PC_Main, &QTabWidget::currentChanged, this, &TForm1::updateTimerNeeds);
    connect(CB_IO_Start, &QCheckBox::toggled, this, &TForm1::updateTimerNeeds);
    updateTimerNeeds();

    connect(Timer_Tx, &TPrecTimer::timeout, this, &TForm1::Timer_TxTimer);
    connect(Timer_Rx, &TPrecTimer::timeout, this, &TForm1::Timer_RxTimer);
    connect(Timer_ADC, &TPrecTimer::timeout, this, &TForm1::Timer_ADCTimer);
    connect(Timer_IO, &TPrecTimer::timeout, this, &TForm1::Timer_IOTimer);
}

bool TForm1::event(QEvent *event)
{
    // Only the first activation counts: switching applications, minimising or a closed
    // message box later activate the window again without running the steps.
    if (event->type() == QEvent::WindowActivate && !m_activated)
        FormActivate();
    return QWidget::event(event);
}

void TForm1::FormActivate()
{
    m_activated = true;
    StatusPanels[0]->setText(closedText());
    {
        const QSignalBlocker blockMain(PC_Main);
        const QSignalBlocker blockPorts(PC_Dig_IO);
        PC_Main->setCurrentIndex(0);
        PC_Dig_IO->setCurrentIndex(0);
    }
    CB_ComPort->setItemIndex(StartEntry.comPort);
    CB_Baud->setItemIndex(StartEntry.baud);
    CB_ADC_Speed->setItemIndex(StartEntry.adcInterval);
    Timer_ADC->setInterval(StartAdcIntervalMs);
    CB_IO_Speed->setItemIndex(StartEntry.ioInterval);
    Timer_IO->setInterval(StartIoIntervalMs);
    m_link->clearPendingLine();
    ADC_Index = 0;
    updateTimerNeeds();
    StatusPanels[1]->setText(QLatin1String(WebAddress));
    StatusPanels[2]->setText(QLatin1String(MailAddress));
}

void TForm1::updateTimerNeeds()
{
    Timer_ADC->setNeeded(PC_Main->currentIndex() == AdcPage);
    Timer_IO->setNeeded(PC_Main->currentIndex() == DigitalIoPage && CB_IO_Start->isChecked());
}

// --- Port connection -------------------------------------------------------------------

void TForm1::setPortOpen(bool open)
{
    m_link->setGateOpen(open);
    LED_Comport->setChecked(open);
}

void TForm1::Btn_ComOpenClick()
{
    const int portEntry = CB_ComPort->itemIndex();
    const QString name = portEntry >= 0 ? CB_ComPort->itemText(portEntry) : QString();

    const bool wasOpen = LED_Comport->isChecked();
    if (wasOpen) {
        ComPort->close();
        StatusPanels[0]->setText(closedText());
        // The lamp stays lit until the outcome is known; what is recorded of the old port
        // ends here.
        m_link->setGateOpen(false);
    }
    const bool deviceDropped = wasOpen && ComPort->droppedAtClose();

    const int baudEntry = CB_Baud->itemIndex();
    if (baudEntry >= 0 && baudEntry < int(BaudRates.size()))
        ComPort->setBaudRate(BaudRates[baudEntry]);
    const QString baudText = CB_Baud->currentText();

    // Lines still waiting for the old connection do not go to the new one; the rest of a line
    // the device had begun taking does when it is the same device, and the board has the
    // line's head: not when the close dropped bytes the device held, whatever part of which
    // the board lacks, so that the rest would end another line's head or make one with a gap.
    const bool boardHasTheHead = name == ComPort->port() && !ComPort->droppedAtClose();
    const QList<QByteArray> notSent = m_link->discardOutput(
        boardHasTheHead ? BoardLink::BegunLine::Keep : BoardLink::BegunLine::Forget);
    m_stallReported = false;
    ComPort->setPort(name);
    if (ComPort->open()) {
        StatusPanels[0]->setText(QStringLiteral("Comport = %1 / %2").arg(name, baudText));
        setPortOpen(true);
        reportNotSent(notSent, deviceDropped);
        return;
    }
    const QString reason = ComPort->errorString();
    ComPort->close();
    StatusPanels[0]->setText(closedText());
    setPortOpen(false);
    reportError(QStringLiteral("Error : Port konnte nicht geöffnet werden"),
        openFailureDetails(CB_ComPort->currentText(), name, reason));
    reportNotSent(notSent, deviceDropped);
}

void TForm1::Btn_ComCLoseClick()
{
    // What the device dropped is told by the close that dropped it, not again by a close of
    // the closed port.
    const bool wasOpen = LED_Comport->isChecked();
    ComPort->close();
    recordPortClosed();
    // The next "Open" tells whether the rest of a begun line still has its device.
    reportNotSent(
        m_link->discardOutput(BoardLink::BegunLine::Keep), wasOpen && ComPort->droppedAtClose());
}

void TForm1::recordPortClosed()
{
    m_stallReported = false;
    StatusPanels[0]->setText(closedText());
    setPortOpen(false);
    m_link->clearPendingLine();
}

void TForm1::portLost(const QString &)
{
    // The port is already closed; record it before the box opens, so that the timers that
    // keep ticking behind the box find the lamp dark and send nothing. The port's own reason
    // is in its diagnostics; the box says it in the box's language.
    const QString name = ComPort->port();
    recordPortClosed();
    QString details = OpenDiagnosis::loss(name, ComPort->openedEntry(), ComPort->openedDevice());
    if (const QList<QByteArray> notSent = m_link->discardOutput(BoardLink::BegunLine::Keep);
        !notSent.isEmpty())
        details += QStringLiteral("\n\nNicht gesendet: ") + namedLines(notSent);
    reportError(QStringLiteral("Error : Verbindung zu %1 verloren").arg(name), details);
}

void TForm1::reportNotSent(const QList<QByteArray> &notSent, bool deviceDropped)
{
    if (notSent.isEmpty() && !deviceDropped)
        return;
    const QString held = QStringLiteral(
        "Bytes, die das Gerät schon angenommen hatte, gingen beim Schließen nicht mehr ganz "
        "hinaus.");
    QString details;
    if (notSent.isEmpty()) {
        details = QStringLiteral("Das Board nahm keine Daten an. ") + held;
    } else {
        details = QStringLiteral("Nicht gesendet: %1\n\nSie warteten, weil das Board keine "
                                 "Daten annahm, und gehen nicht mehr hinaus.")
                      .arg(namedLines(notSent));
        if (deviceDropped)
            details += u' ' + held;
    }
    reportError(
        QStringLiteral("Error : Nicht alle Zeilen wurden gesendet"), details, Repeats::SameDetails);
}

QString TForm1::namedLines(const QList<QByteArray> &lines)
{
    // A long free line is named by its first characters, whole ones; a long queue by its
    // first lines and how many followed.
    constexpr int ShownChars = 40;
    constexpr int ShownLines = 3;
    QStringList names;
    for (const QByteArray &line : lines.first(qMin(lines.size(), ShownLines)))
        names.append(displayText(QString::fromUtf8(line), ShownChars));
    QString text = names.join(QStringLiteral(", "));
    if (lines.size() > ShownLines)
        text += QStringLiteral(" und %1 weitere")
                    .arg(QLocale(QLocale::German).toString(lines.size() - ShownLines));
    return text;
}

void TForm1::reportError(const QString &text, const QString &details, Repeats repeats)
{
    if (m_closing) {
        toStandardError(text, details);
        return;
    }
    if (m_errorBoxOpen) {
        // A cable pulled while the stall box is open, a save that fails behind another box:
        // told next, not lost. A failure of the kind on screen or waiting already is told
        // by that box: a board that reads now and then gives one stall box, not one a line.
        // The saves of both logs that fail together are two failures, each of its own file.
        const auto sameKind = [&](const std::pair<QString, QString> &report) {
            return report.first == text
                && (repeats == Repeats::SameText || report.second == details);
        };
        if (!sameKind(m_shownReport)
            && std::none_of(m_waitingReports.cbegin(), m_waitingReports.cend(), sameKind))
            m_waitingReports.append({ text, details });
        return;
    }
    m_errorBoxOpen = true;
    m_waitingReports.append({ text, details });
    while (!m_waitingReports.isEmpty()) {
        m_shownReport = m_waitingReports.takeFirst();
        const auto [shownText, shownDetails] = m_shownReport;
        QMessageBox box(
            QMessageBox::Critical, QStringLiteral("Quorlin"), shownText, QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("ErrorBox"));
        // The box has its icon; the style would put another on the button.
        if (QAbstractButton *ok = box.button(QMessageBox::Ok))
            ok->setIcon(QIcon());
        // The details hold names from outside (typed text, link targets): shown as the text
        // they are, never as markup.
        if (!shownDetails.isEmpty())
            box.setInformativeText(Qt::mightBeRichText(shownDetails)
                    ? Qt::convertFromPlainText(shownDetails, Qt::WhiteSpaceNormal)
                    : shownDetails);
        bool answered = false;
        connect(&box, &QDialog::finished, this, [&answered] { answered = true; });
        box.exec();
        if (!answered) {
            // The program is ending (a signal asked it to quit): its event loops end, the box
            // with them, and no box can be shown any more. What the box and the waiting ones
            // say goes to standard error, as once the window is being destroyed.
            m_closing = true;
            toStandardError(shownText, shownDetails);
            for (const auto &[waitingText, waitingDetails] : std::exchange(m_waitingReports, {}))
                toStandardError(waitingText, waitingDetails);
        }
    }
    m_shownReport = {};
    m_errorBoxOpen = false;
}

void TForm1::toStandardError(const QString &text, const QString &details)
{
    qWarning("%s", qUtf8Printable(details.isEmpty() ? text : text + u'\n' + details));
}

// --- Transmit and receive paths ----------------------------------------------------------

TForm1::SendResult TForm1::sendV24(const QString &line)
{
    // A typed line goes out a byte a character; the log shows it as typed.
    return transmit(toWindows1252(line), &line);
}

TForm1::SendResult TForm1::sendV24(QByteArrayView line)
{
    return transmit(line, nullptr);
}

TForm1::SendResult TForm1::transmit(QByteArrayView line, const QString *typed)
{
    const SendResult result = m_link->send(line, typed ? typed->toUtf8() : QByteArray());
    if (result == SendResult::Dropped || result == SendResult::Refused)
        return result;
    // The lamp lights for a failed write too; it goes out with its timer as usual.
    LED_TxD->setChecked(true);
    Timer_Tx->setEnabled(true);
    if (result == SendResult::Failed) {
        // A port that is no longer open refuses every later line as well: it is recorded
        // closed before the box opens, so that the timers behind the box send nothing. A
        // device that failed is reported as lost, once, when its loss arrives.
        if (!ComPort->connected())
            recordPortClosed();
        if (!ComPort->lossPending())
            reportError(m_link->lastError());
        return result;
    }
    return result;
}

void TForm1::reportStall(const QList<QByteArray> &notSent)
{
    if (m_stallReported)
        return;
    m_stallReported = true;
    reportError(QStringLiteral("Error : Das Board nimmt keine Daten an"),
        QStringLiteral("Nicht gesendet: %1\n\nDie Verbindung bleibt offen. Was schon wartet, geht "
                       "hinaus, sobald das Board wieder liest.")
            .arg(namedLines(notSent)));
}

void TForm1::ComPortRxChar(const ReceiveResult &result)
{
    Timer_Rx->setEnabled(true);
    LED_RxD->setChecked(true);
    // A burst of answers costs each display one update: a later answer overwrites the
    // effect of an earlier one anyway. The box of a channel cannot change within the event,
    // so it still counts as it was when each answer came.
    const NewestValues newest = newestValues(result.answers);
    for (int channel = 0; channel < AdcChannelCount; ++channel) {
        if (newest.adc[channel])
            showAdcValue(channel, *newest.adc[channel]);
    }
    for (int port = 0; port < PortCount; ++port) {
        if (newest.ddr[port])
            showRegister(Register::DDR, port, *newest.ddr[port]);
        if (newest.port[port])
            showRegister(Register::PORT, port, *newest.port[port]);
    }
    // Every line takes effect before it is logged.
    if (CB_RX_en->isChecked())
        result.forEachLine([this](QByteArrayView line) { Memo_RX->appendLine(line); });
}

void TForm1::Timer_TxTimer()
{
    // The expiry that follows a disable finds the timer disabled.
    if (!Timer_Tx->enabled())
        return;
    Timer_Tx->setEnabled(false);
    LED_TxD->setChecked(false);
}

void TForm1::Timer_RxTimer()
{
    if (!Timer_Rx->enabled())
        return;
    Timer_Rx->setEnabled(false);
    LED_RxD->setChecked(false);
}

// --- Debug console ----------------------------------------------------------------------

void TForm1::Btn_SendClick()
{
    const QString line = Edit_TX->text();
    if (sendV24(line) == SendResult::Refused)
        reportStall({ line.toUtf8() });
}

void TForm1::Btn_TX_CLRClick()
{
    Memo_TX->clear();
}

void TForm1::Btn_RX_CLRClick()
{
    Memo_RX->clear();
}
