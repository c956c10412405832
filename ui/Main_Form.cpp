#include "ui/Main_Form.h"

#include "adc/round_robin.h"
#include "dio/poll_interval.h"
#include "dio/register_bits.h"
#include "platform/baud_rates.h"
#include "platform/box_line.h"
#include "platform/com_port.h"
#include "platform/combo_list.h"
#include "platform/led_check.h"
#include "platform/log_pane.h"
#include "platform/prec_timer.h"
#include "ui/repaint_pacer.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>

#include <algorithm>

using namespace Quorlin;

namespace {

constexpr int DigitalIoPage = 1;
constexpr int AdcPage = 2;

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

    connect(ComPort, &TComPortN::rxChar, this, &TForm1::ComPortRxChar);
    connect(ComPort, &TComPortN::lost, this, &TForm1::portLost);
    connect(m_link, &BoardLink::rxActivity, this, [this] {
        Timer_Rx->setEnabled(true);
        LED_RxD->setChecked(true);
    });
    connect(m_link, &BoardLink::lineReceived, this, &TForm1::onLineReceived);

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
    CB_ComPort->setItemIndex(0);
    CB_Baud->setItemIndex(6);
    CB_ADC_Speed->setItemIndex(1);
    Timer_ADC->setInterval(50);
    CB_IO_Speed->setItemIndex(3);
    Timer_IO->setInterval(250);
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

void TForm1::ComPortRxChar()
{
    m_receiving = true;
    m_link->receiveAvailable();
    m_receiving = false;
    showPendingAnswers();
}

void TForm1::onLineReceived(QByteArrayView line)
{
    if (!m_receiving) {
        command(line);
        if (CB_RX_en->isChecked())
            Memo_RX->appendLine(line);
        return;
    }
    // The displays take only the last answer of the event; the box of a channel cannot
    // change before the event ends, so it still counts as it was when the answer came.
    const Answer answer = Quorlin::command(line);
    if (const auto *reg = std::get_if<RegisterAnswer>(&answer))
        m_pendingRegister[int(reg->reg) * PortCount + reg->port] = reg->value;
    else if (const auto *adc = std::get_if<AdcAnswer>(&answer))
        m_pendingAdc[adc->channel] = adc->value;
    // A line holds no carriage return, so one ends each line here.
    if (CB_RX_en->isChecked()) {
        m_pendingLog.append(line.data(), line.size());
        m_pendingLog.append('\r');
    }
}

void TForm1::showPendingAnswers()
{
    for (int channel = 0; channel < AdcChannelCount; ++channel) {
        if (const auto value = std::exchange(m_pendingAdc[channel], std::nullopt))
            showAdcValue(channel, *value);
    }
    for (int n = 0; n < int(m_pendingRegister.size()); ++n) {
        if (const auto value = std::exchange(m_pendingRegister[n], std::nullopt))
            showRegister({ Register(n / PortCount), n % PortCount, *value });
    }
    // Every line takes effect before it is logged.
    const QByteArrayView log(m_pendingLog);
    qsizetype begin = 0;
    while (begin < log.size()) {
        const qsizetype end = log.indexOf('\r', begin);
        Memo_RX->appendLine(log.sliced(begin, end - begin));
        begin = end + 1;
    }
    m_pendingLog.resize(0);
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

// --- Received answers -------------------------------------------------------------------

void TForm1::command(QByteArrayView line)
{
    const Answer answer = Quorlin::command(line);
    if (const auto *reg = std::get_if<RegisterAnswer>(&answer))
        showRegister(*reg);
    else if (const auto *adc = std::get_if<AdcAnswer>(&answer))
        showAdcValue(adc->channel, adc->value);
}

void TForm1::showDDR(QByteArrayView line)
{
    if (const auto answer = Quorlin::showDDR(line))
        showRegister(*answer);
}

void TForm1::showPORT(QByteArrayView line)
{
    if (const auto answer = Quorlin::showPORT(line))
        showRegister(*answer);
}

void TForm1::showADC(QByteArrayView line)
{
    if (const auto answer = Quorlin::showADC(line))
        showAdcValue(answer->channel, answer->value);
}

void TForm1::showRegister(const RegisterAnswer &answer)
{
    const bool ddr = answer.reg == Register::DDR;
    TBoxLine *row = (ddr ? DDR : IO)[answer.port];
    QLineEdit *field = (ddr ? V_DDR : V_IO)[answer.port];
    // The field shows the decoded byte written anew, never the received characters.
    setBoxValue(row, quint8(answer.value));
    const QString text = QString::fromLatin1(hexByte(quint8(answer.value)));
    // Laying out a field's text costs far more than comparing it.
    if (field->text() != text)
        field->setText(text);
}

void TForm1::showAdcValue(int channel, int value)
{
    // The box counts as it is when the answer arrives, not when the request went out.
    const int shown = adcDisplayValue(value, CB_A[channel]->isChecked());
    PB[channel]->setValue(shown);
    const QString text = QString::number(shown);
    if (V_ADC[channel]->text() != text)
        V_ADC[channel]->setText(text);
}

// --- Register rows ----------------------------------------------------------------------

quint8 TForm1::getBoxValue(const TBoxLine *row)
{
    RegisterBits bits {};
    for (int box = 0; box < TBoxLine::BoxCount; ++box)
        bits[box] = row->status(box);
    return bitsToByte(bits);
}

void TForm1::setBoxValue(TBoxLine *row, quint8 value)
{
    row->setStatuses(byteToBits(value));
}

namespace {

// Toggles the clicked box of a row, shows its byte and returns the write line; the rows,
// fields and prefixes of the two registers differ, the rule does not.
template<typename Prefix>
QByteArray toggleBox(const std::array<TBoxLine *, PortCount> &rows,
    const std::array<QLineEdit *, PortCount> &fields, TBoxLine *sender, int box, Prefix prefix)
{
    const auto it = std::find(rows.begin(), rows.end(), sender);
    if (it == rows.end() || box < 0 || box >= TBoxLine::BoxCount)
        return {};
    const int port = int(it - rows.begin());
    sender->setStatus(box, !sender->status(box));
    const quint8 value = TForm1::getBoxValue(sender);
    fields[port]->setText(QString::fromLatin1(hexByte(value)));
    return prefix(port) + fields[port]->text().toLatin1();
}

} // namespace

void TForm1::DDR_Change(TBoxLine *Sender, int Box, bool)
{
    const QByteArray line = toggleBox(DDR, V_DDR, Sender, Box, writeDdrPrefix);
    if (!line.isEmpty())
        sendV24(line);
}

void TForm1::IO_Change(TBoxLine *Sender, int Box, bool)
{
    const QByteArray line = toggleBox(IO, V_IO, Sender, Box, writePortPrefix);
    if (!line.isEmpty())
        sendV24(line);
}

// --- Register reading -------------------------------------------------------------------

void TForm1::refresh_Digital_IO()
{
    const int port = PC_Dig_IO->currentIndex();
    // A failed first read cuts the page change short.
    if (sendV24(readDdrCommand(port)))
        sendV24(readPortCommand(port));
}

void TForm1::read_Digital_IO()
{
    sendV24(readPortCommand(PC_Dig_IO->currentIndex()));
}

void TForm1::PC_MainChange()
{
    if (PC_Main->currentIndex() == DigitalIoPage)
        refresh_Digital_IO();
}

void TForm1::PC_Dig_IOChange()
{
    refresh_Digital_IO();
}

void TForm1::Btn_Read_IOClick()
{
    read_Digital_IO();
}

void TForm1::Timer_IOTimer()
{
    if (PC_Main->currentIndex() == DigitalIoPage && CB_IO_Start->isChecked())
        read_Digital_IO();
}

void TForm1::CB_IO_StartClick()
{
    Btn_Read_IO->setEnabled(!CB_IO_Start->isChecked());
}

void TForm1::CB_IO_SpeedChange()
{
    if (const auto ms = pollIntervalMs(CB_IO_Speed->itemIndex()))
        Timer_IO->setInterval(*ms);
}

// --- ADC polling and display ------------------------------------------------------------

void TForm1::Timer_ADCTimer()
{
    if (PC_Main->currentIndex() != AdcPage)
        return;
    const int channel = ADC_Index;
    // A failed write ends the tick before the round robin steps on.
    if (CB_A[channel]->isChecked() && !sendV24(readAdcCommand(channel)))
        return;
    nextADC();
}

void TForm1::nextADC()
{
    AdcChannels checked {};
    for (int n = 0; n < AdcChannelCount; ++n)
        checked[n] = CB_A[n]->isChecked();
    ADC_Index = nextAdcIndex(checked, ADC_Index);
}

void TForm1::CB_ADC_SpeedChange()
{
    if (const auto ms = pollIntervalMs(CB_ADC_Speed->itemIndex()))
        Timer_ADC->setInterval(*ms);
}

void TForm1::CB_Click(QCheckBox *Sender)
{
    const auto it = std::find(CB_A.begin(), CB_A.end(), Sender);
    if (it == CB_A.end() || Sender->isChecked())
        return;
    const int channel = int(it - CB_A.begin());
    PB[channel]->setValue(0);
    V_ADC[channel]->setText(QStringLiteral("0"));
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
