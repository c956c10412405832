#include "ui/Main_Form.h"

#include "controls/box_line.h"
#include "controls/combo_list.h"
#include "controls/led_check.h"
#include "controls/log_pane.h"
#include "link/baud_rates.h"
#include "serial/com_port.h"
#include "timer/prec_timer.h"
#include "ui/repaint_pacer.h"
#include "ui/start_entries.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>

#include <algorithm>

using namespace Quorlin;

namespace {

QString closedText()
{
    return QStringLiteral("Comport = closed");
}

// What a user at a bench needs besides the bare failure: the system's reason, and for
// a refused device the usual fix on Linux.
QString openFailureDetails(const QString &reason)
{
    QString details = reason;
#ifdef Q_OS_LINUX
    if (reason.contains(QLatin1String("ermission")))
        details += QStringLiteral("\n\nOn Linux the user must be in the group that owns the "
                                  "device, usually \"dialout\".");
#endif
    return details;
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
{
    buildUi();
    m_link = new BoardLink(ComPort, this);
    m_repaintPacer = new RepaintPacer(this);
    bindEvents();
}

TForm1::~TForm1()
{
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
    connect(CB_IO_Start, &QCheckBox::clicked, this, &TForm1::CB_IO_StartClick);
    connect(CB_IO_Speed, &ComboList::changed, this, &TForm1::CB_IO_SpeedChange);
    for (QCheckBox *box : CB_A)
        connect(box, &QCheckBox::clicked, this, [this, box] { CB_Click(box); });
    connect(CB_ADC_Speed, &ComboList::changed, this, &TForm1::CB_ADC_SpeedChange);
    connect(Btn_Send, &QPushButton::clicked, this, &TForm1::Btn_SendClick);
    connect(Btn_TX_CLR, &QPushButton::clicked, this, &TForm1::Btn_TX_CLRClick);
    connect(Btn_RX_CLR, &QPushButton::clicked, this, &TForm1::Btn_RX_CLRClick);
    for (LogPane *memo : { Memo_TX, Memo_RX }) {
        connect(memo, &LogPane::saveFailed, this, [this](const QString &reason) {
            reportError(
                QStringLiteral("Error : Protokoll konnte nicht gespeichert werden"), reason);
        });
    }

    connect(m_link, &BoardLink::received, this, &TForm1::ComPortRxChar);
    connect(m_link, &BoardLink::lost, this, &TForm1::portLost);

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
    StatusPanels[1]->setText(QLatin1String(WebAddress));
    StatusPanels[2]->setText(QLatin1String(MailAddress));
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

    if (LED_Comport->isChecked()) {
        ComPort->close();
        StatusPanels[0]->setText(closedText());
    }

    const int baudEntry = CB_Baud->itemIndex();
    if (baudEntry >= 0 && baudEntry < int(BaudRates.size()))
        ComPort->setBaudRate(BaudRates[baudEntry]);
    const QString baudText = CB_Baud->currentText();

    ComPort->setPort(name);
    if (ComPort->open()) {
        StatusPanels[0]->setText(QStringLiteral("Comport = %1 / %2").arg(name, baudText));
        setPortOpen(true);
        return;
    }
    const QString reason = ComPort->errorString();
    ComPort->close();
    StatusPanels[0]->setText(closedText());
    setPortOpen(false);
    reportError(
        QStringLiteral("Error : Port konnte nicht geöffnet werden"), openFailureDetails(reason));
}

void TForm1::Btn_ComCLoseClick()
{
    ComPort->close();
    recordPortClosed();
}

void TForm1::recordPortClosed()
{
    StatusPanels[0]->setText(closedText());
    setPortOpen(false);
    m_link->clearPendingLine();
}

void TForm1::portLost(const QString &reason)
{
    // The port is already closed; record it before the box opens, so that the timers that
    // keep ticking behind the box find the lamp dark and send nothing.
    const QString name = ComPort->port();
    recordPortClosed();
    reportError(QStringLiteral("Error : Verbindung zu %1 verloren").arg(name), reason);
}

void TForm1::reportError(const QString &text, const QString &details)
{
    if (m_errorBoxOpen)
        return;
    m_errorBoxOpen = true;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quorlin"), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("ErrorBox"));
    if (!details.isEmpty())
        box.setInformativeText(details);
    box.exec();
    m_errorBoxOpen = false;
}

// --- Transmit and receive paths ----------------------------------------------------------

bool TForm1::sendV24(const QString &line)
{
    return sendV24(QByteArrayView(line.toUtf8()));
}

bool TForm1::sendV24(QByteArrayView line)
{
    const BoardLink::SendResult result = m_link->send(line);
    if (result == BoardLink::SendResult::Dropped)
        return true;
    // The lamp lights for a failed write too; it goes out with its timer as usual.
    LED_TxD->setChecked(true);
    Timer_Tx->setEnabled(true);
    if (result == BoardLink::SendResult::Failed) {
        // A port that is no longer open refuses every later line as well: it is recorded
        // closed before the box opens, so that the timers behind the box send nothing.
        if (!ComPort->connected())
            recordPortClosed();
        reportError(m_link->lastError());
        return false;
    }
    if (CB_TX_en->isChecked())
        Memo_TX->appendLine(line);
    return true;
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
    sendV24(Edit_TX->text());
}

void TForm1::Btn_TX_CLRClick()
{
    Memo_TX->clear();
}

void TForm1::Btn_RX_CLRClick()
{
    Memo_RX->clear();
}
