#pragma once

#include "link/board_link.h"
#include "link/protocol.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <utility>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTabWidget;

class AdcHistoryEntry;
class ComboList;
class LogPane;
class RepaintPacer;
class ShownValues;
class TBoxLine;
class TComPortN;
class TLedCheck;
class TPrecTimer;

// The main window: the four pages "COM-Settings", "Digital-IO", "ADC" and "Debug", the three
// lamps and the status bar. Every control carries its name as objectName. The handlers are
// thin: the rules live in link/, dio/ and adc/, and received lines come from the board link
// as one result per receive event.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    static constexpr auto WebAddress = "www.quorlin.example.org";
    static constexpr auto MailAddress = "info@quorlin.example.org";

    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Controls directly on the window.
    QLabel *Label1 = nullptr;
    TLedCheck *LED_Comport = nullptr;
    TLedCheck *LED_TxD = nullptr;
    TLedCheck *LED_RxD = nullptr;
    QTabWidget *PC_Main = nullptr;
    QWidget *Panel1 = nullptr;
    QWidget *StatusBar = nullptr;
    std::array<QLabel *, 3> StatusPanels {};

    // "COM-Settings"
    ComboList *CB_ComPort = nullptr;
    ComboList *CB_Baud = nullptr;
    QPushButton *Btn_ComOpen = nullptr;
    QPushButton *Btn_ComCLose = nullptr;
    QLineEdit *ED_EZ = nullptr;
    QLineEdit *ED_LZ = nullptr;

    // "Digital-IO": index 0..10 in page order A..L.
    QTabWidget *PC_Dig_IO = nullptr;
    std::array<TBoxLine *, Quorlin::PortCount> DDR {};
    std::array<QLineEdit *, Quorlin::PortCount> V_DDR {};
    std::array<TBoxLine *, Quorlin::PortCount> IO {};
    std::array<QLineEdit *, Quorlin::PortCount> V_IO {};
    QPushButton *Btn_Read_IO = nullptr;
    QCheckBox *CB_IO_Start = nullptr;
    ComboList *CB_IO_Speed = nullptr;

    // "ADC": index is the channel.
    std::array<QCheckBox *, Quorlin::AdcChannelCount> CB_A {};
    std::array<QProgressBar *, Quorlin::AdcChannelCount> PB {};
    std::array<QLineEdit *, Quorlin::AdcChannelCount> V_ADC {};
    ComboList *CB_ADC_Speed = nullptr;

    // "Debug"
    QLineEdit *Edit_TX = nullptr;
    QPushButton *Btn_Send = nullptr;
    QWidget *Panel2 = nullptr;
    QWidget *Panel3 = nullptr;
    QWidget *Splitter1 = nullptr;
    QWidget *Panel6 = nullptr;
    LogPane *Memo_TX = nullptr;
    LogPane *Memo_RX = nullptr;
    QCheckBox *CB_TX_en = nullptr;
    QCheckBox *CB_RX_en = nullptr;
    QPushButton *Btn_TX_CLR = nullptr;
    QPushButton *Btn_RX_CLR = nullptr;

    // Components without a visible part.
    TComPortN *ComPort = nullptr;
    TPrecTimer *Timer_Tx = nullptr;
    TPrecTimer *Timer_Rx = nullptr;
    TPrecTimer *Timer_ADC = nullptr;
    TPrecTimer *Timer_IO = nullptr;

    // The ADC channel that the next ADC tick reads, 0..7.
    int ADC_Index = 0;
    // The received line being assembled.
    QByteArrayView RX_Line() const { return m_link->pendingLine(); }
    BoardLink *link() const { return m_link; }
    // Whether the activation steps have run.
    bool activated() const { return m_activated; }

    // Sends one command line: nothing for an empty line or while LED_Comport is dark. Says
    // what became of it: a failed port has been reported then; a line refused because the
    // board takes no data is left to the caller, to report with reportStall() or to skip.
    using SendResult = BoardLink::SendResult;
    SendResult sendV24(const QString &line);
    SendResult sendV24(QByteArrayView line);
    SendResult sendV24(const QByteArray &line) { return sendV24(QByteArrayView(line)); }
    SendResult sendV24(const char *line) { return sendV24(QByteArrayView(line)); }
    // Tells the user, in one box, that the board takes no data and which lines were not
    // sent; no further box until the waiting lines have gone out or the port was closed.
    void reportStall(const QList<QByteArray> &notSent);

    // Register rows.
    static quint8 getBoxValue(const TBoxLine *row);
    static void setBoxValue(TBoxLine *row, quint8 value);
    void DDR_Change(TBoxLine *Sender, int Box, bool state);
    void IO_Change(TBoxLine *Sender, int Box, bool state);

    // Register reading.
    void refresh_Digital_IO();
    SendResult read_Digital_IO();
    void PC_MainChange();
    void PC_Dig_IOChange();
    void Btn_Read_IOClick();
    void Timer_IOTimer();
    void CB_IO_StartClick();
    void CB_IO_SpeedChange();

    // ADC polling and display.
    void Timer_ADCTimer();
    void nextADC();
    void CB_ADC_SpeedChange();
    void CB_Click(QCheckBox *Sender);

    // Port connection.
    void Btn_ComOpenClick();
    void Btn_ComCLoseClick();

    // Transmit and receive paths: ComPortRxChar shows what one receive event brought.
    void ComPortRxChar(const Quorlin::ReceiveResult &result);
    void Timer_TxTimer();
    void Timer_RxTimer();

    // Debug console.
    void Btn_SendClick();
    void Btn_TX_CLRClick();
    void Btn_RX_CLRClick();

    // Start-up: runs the activation steps the first time the window is activated.
    void FormActivate();

    // Which reports that come while a box is open are told by a box of the same kind.
    enum class Repeats {
        // One of the same text: a board that reads now and then gives one stall box.
        SameText,
        // Only one of the same text and details: a failed save names its own file.
        SameDetails,
    };

    // Shows an error box titled with the application title. A failure while a box is open
    // stacks no second box: it is shown once that box is dismissed, unless a report it
    // repeats is on screen or waits already. Once the window is being destroyed or the program
    // ends, reports go to standard error, those on screen and waiting included.
    void reportError(
        const QString &text, const QString &details = {}, Repeats repeats = Repeats::SameText);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Creates every control and component with its start value (ui/form_layout.cpp), the
    // pages' own in ui/form_pages.cpp.
    void buildUi();
    void buildComSettingsPage();
    void buildDigitalIoPage();
    void buildAdcPage();
    void buildDebugPage();
    void bindEvents();
    // Lets the polling timers sleep while their ticks could do nothing: Timer_ADC off the
    // page "ADC", Timer_IO off "Digital-IO" or while "Start" is clear.
    void updateTimerNeeds();
    // Lights or darkens LED_Comport together with the send gate.
    void setPortOpen(bool open);
    // The closed state in the status line, the lamp and the line buffer.
    void recordPortClosed();
    void portLost(const QString &reason);
    // Tells the user, in one box, of the waiting lines a close or an open forgot, and of
    // bytes the device held and dropped at its close; nothing when there were none.
    void reportNotSent(const QList<QByteArray> &notSent, bool deviceDropped);
    // Lines named in a box, by their first characters and at most a few of them.
    static QString namedLines(const QList<QByteArray> &lines);
    // A report told where no box can be shown.
    static void toStandardError(const QString &text, const QString &details);
    // Sends the line's bytes; typed is the line as the user typed it, for the log.
    SendResult transmit(QByteArrayView line, const QString *typed);
    // A click on box of one of the rows: toggles it, shows the byte and writes it; a write
    // the board has no room for leaves the row and its field as they were.
    void toggleAndWrite(const std::array<TBoxLine *, Quorlin::PortCount> &rows,
        const std::array<QLineEdit *, Quorlin::PortCount> &fields, TBoxLine *sender, int box,
        QByteArray (*prefix)(int port));
    // The display of a register answer and of an ADC answer.
    void showRegister(Quorlin::Register reg, int port, int value);
    void showAdcValue(int channel, int value);

    BoardLink *m_link = nullptr;
    RepaintPacer *m_repaintPacer = nullptr;
    ShownValues *m_shownValues = nullptr;
    AdcHistoryEntry *m_adcHistory = nullptr;
    bool m_activated = false;
    // The window is being destroyed, or the program is ending: no box can be shown any more.
    bool m_closing = false;
    bool m_errorBoxOpen = false;
    // Reports that came while a box was open, oldest first: text and details; and the text
    // and details of the box on screen.
    QList<std::pair<QString, QString>> m_waitingReports;
    std::pair<QString, QString> m_shownReport;
    // A stall has been reported and the queue has not drained since.
    bool m_stallReported = false;
};
