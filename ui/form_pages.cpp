// The four pages of the window: their controls with places, texts and start values. No
// handler is bound here; the port list only learns to look its devices up when it opens.

#include "ui/Main_Form.h"

#include "adc/round_robin.h"
#include "controls/box_line.h"
#include "controls/combo_list.h"
#include "controls/log_pane.h"
#include "controls/pane_splitter.h"
#include "controls/value_style.h"
#include "dio/poll_interval.h"
#include "link/baud_rates.h"
#include "serial/port_names.h"
#include "ui/layout_parts.h"
#include "ui/port_tips.h"
#include "ui/start_entries.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>
#include <limits>

using namespace FormParts;
using namespace Quorlin;

namespace {

// Pixels the send pane gets at the start; buildDebugPage() hands them to the splitter.
constexpr int SendSideWidth = 232;

// The names on one port page of "Digital-IO", in page order.
struct PortPageNames
{
    // The pointers refer to string literals and so stay valid for the whole run.
    // buildDigitalIoPage() passes each name to the helper that makes the control.
    const char *sheet;
    const char *portLabel;
    // The next three belong to the "DD-Register" box: the box itself, its line "(0 = IN , 1 =
    // OUT)" and the "Hex" caption beside its field.
    const char *ddGroup;
    const char *ddHint;
    const char *ddHex;
    // The same three for the "IO-Status" box, whose line reads "(0 = 0V , 1 = 5V)".
    const char *ioGroup;
    const char *ioHint;
    const char *ioHex;
};

// The row number is the port number, as in PortLetters, DDR and IO, so rows must not be reordered
// on their own. The names follow no formula: the last row pairs TabSheet15 with Label16 and
// GroupBox11, so they are listed, not computed. A row left out would still compile and leave null
// names.
constexpr std::array<PortPageNames, PortCount> PortPages = { {
    { "TabSheet5", "Label10", "GroupBox4", "Label8", "Label11", "GroupBox5", "Label9", "Label14" },
    { "TabSheet6", "Label23", "GroupBox13", "Label32", "Label33", "GroupBox22", "Label50",
        "Label51" },
    { "TabSheet7", "Label24", "GroupBox14", "Label34", "Label35", "GroupBox23", "Label52",
        "Label53" },
    { "TabSheet8", "Label25", "GroupBox15", "Label36", "Label37", "GroupBox24", "Label54",
        "Label55" },
    { "TabSheet9", "Label26", "GroupBox16", "Label38", "Label39", "GroupBox25", "Label56",
        "Label57" },
    { "TabSheet10", "Label27", "GroupBox17", "Label40", "Label41", "GroupBox26", "Label58",
        "Label59" },
    { "TabSheet11", "Label28", "GroupBox18", "Label42", "Label43", "GroupBox27", "Label60",
        "Label61" },
    { "TabSheet12", "Label29", "GroupBox19", "Label44", "Label45", "GroupBox28", "Label62",
        "Label63" },
    { "TabSheet13", "Label30", "GroupBox20", "Label46", "Label47", "GroupBox29", "Label64",
        "Label65" },
    { "TabSheet14", "Label31", "GroupBox21", "Label48", "Label49", "GroupBox30", "Label66",
        "Label67" },
    { "TabSheet15", "Label16", "GroupBox11", "Label19", "Label20", "GroupBox12", "Label21",
        "Label22" },
} };

// The group box of each ADC channel on "ADC", by channel.
struct AdcGroupPlace
{
    const char *name;
    // Only the top left corner; buildAdcPage() adds the size all eight boxes share.
    QPoint pos;
};

// Two columns of four, channels 0 to 3 on the left and 4 to 7 on the right. Rows are 72 pixels
// apart and columns 264, so a box 257 wide starting at 8 ends at 265, before the right column at
// 272. The numbers in the names do not follow the channels: channel 1 is GroupBox33 and channel 4
// is GroupBox32.
constexpr std::array<AdcGroupPlace, AdcChannelCount> AdcGroups = { {
    { "GroupBox31", { 8, 8 } },
    { "GroupBox33", { 8, 80 } },
    { "GroupBox34", { 8, 152 } },
    { "GroupBox35", { 8, 224 } },
    { "GroupBox32", { 272, 8 } },
    { "GroupBox36", { 272, 80 } },
    { "GroupBox37", { 272, 152 } },
    { "GroupBox38", { 272, 224 } },
} };

} // namespace

// "COM-Settings": port and baud rate, open and close, the fixed line settings.
void TForm1::buildComSettingsPage()
{
    QWidget *comPage = page(PC_Main, "TabSheet1", QStringLiteral("COM-Settings"));
    QGroupBox *portBox = groupBox(comPage, "GroupBox1", QStringLiteral("Port"), { 8, 8, 265, 97 });
    QStringList portNames;
    // Counts from 1, so entry 0 of the list is COM1 and entry n - 1 is COMn. StartEntry.comPort is
    // such an entry, not a port number.
    for (int n = 1; n <= ComPortCount; ++n)
        portNames.append(QStringLiteral("COM%1").arg(n));
    CB_ComPort = list(portBox, "CB_ComPort", portNames, StartEntry.comPort, { 16, 32 }, 145);
    PortTips::follow(CB_ComPort);
    label(portBox, "Label7", QStringLiteral("Vorsicht...kein check ob Port frei oder vorhanden"),
        { 16, 64 }, pixelFont(WindowFontPx));

    QGroupBox *baudBox
        = groupBox(comPage, "GroupBox8", QStringLiteral("Baudrate"), { 8, 112, 265, 97 });
    // buildUi() uses the same StartEntry.baud as an index into BaudRates, so BaudTexts and
    // BaudRates must keep the same order, or the list would show another rate than the port is
    // given.
    CB_Baud = list(baudBox, "CB_Baud", textList(BaudTexts), StartEntry.baud, { 16, 32 }, 145);

    QGroupBox *lineBox
        = groupBox(comPage, "GroupBox2", QStringLiteral("Schnittstelle"), { 8, 216, 265, 89 });
    Btn_ComOpen = button(lineBox, "Btn_ComOpen", QStringLiteral("Open"), { 40, 40, 75, 33 });
    Btn_ComCLose = button(lineBox, "Btn_ComCLose", QStringLiteral("Close"), { 144, 40, 75, 33 });

    QGroupBox *infoBox
        = groupBox(comPage, "GroupBox3", QStringLiteral("Info"), { 288, 8, 369, 153 });
    // These four lines are fixed texts that read nothing from the port component; a change of its
    // line settings has to be repeated here by hand.
    label(infoBox, "Label3", QStringLiteral("Databits = 8"), { 16, 32 });
    label(infoBox, "Label4", QStringLiteral("Parity = none"), { 16, 56 });
    label(infoBox, "Label5", QStringLiteral("Stopbits = 1"), { 16, 80 });
    label(infoBox, "Label6", QStringLiteral("Flowcontrol = none"), { 16, 104 });

    QGroupBox *charBox = groupBox(comPage, "GroupBox10",
        QStringLiteral("Definitionen (send + receive)"), { 288, 168, 369, 137 });
    QLabel *allowedLabel
        = label(charBox, "Label17", QStringLiteral("Erlaubte Zeichen :"), { 16, 48 });
    // Fixed text as well: hex 20 to 7E is printable ASCII from the space to the tilde, and the 0D
    // further down is the carriage return.
    ED_EZ = readOnlyField(
        charBox, QStringLiteral("ED_EZ"), QStringLiteral("20-7E"), { 152, 40, 57, 28 });
    levelText(ED_EZ, label(charBox, "Label2", QStringLiteral("Hex"), { 213, 48 }));
    QLabel *lastLabel = label(charBox, "Label15", QStringLiteral("Letztes Zeichen :"), { 16, 96 });
    ED_LZ = readOnlyField(
        charBox, QStringLiteral("ED_LZ"), QStringLiteral("0D"), { 176, 88, 33, 28 });
    levelText(ED_LZ, label(charBox, "Label18", QStringLiteral("Hex"), { 213, 96 }));
    // Assistive tools name each field by its own label, not both by the group's caption.
    allowedLabel->setBuddy(ED_EZ);
    lastLabel->setBuddy(ED_LZ);
}

// "Digital-IO": eleven port pages with their two bit rows, and the single and cyclic read.
void TForm1::buildDigitalIoPage()
{
    // PC_MainChange() and Timer_IOTimer() recognise this page by comparing the index of PC_Main
    // with DigitalIoPage, so its place among the tabs has to match that constant.
    QWidget *dioPage = page(PC_Main, "TabSheet2", QStringLiteral("Digital-IO"));
    PC_Dig_IO = named(new QTabWidget(dioPage), "PC_Dig_IO");
    PC_Dig_IO->setGeometry(8, 16, 473, 289);
    // Eleven tabs of 40 pixels come to 440, within the 473 pixels of the tab widget.
    PC_Dig_IO->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { width: 40px; }"));
    // The page index doubles as the port number: refresh_Digital_IO() builds its read commands
    // from currentIndex(). Pages must therefore be added in port order, with none left out or put
    // in between.
    for (int port = 0; port < PortCount; ++port) {
        const PortPageNames &names = PortPages[port];
        const QString letter = QString(QLatin1Char(PortLetters[port]));
        QWidget *portPage = page(PC_Dig_IO, names.sheet, letter);
        label(portPage, names.portLabel, QStringLiteral("Port-") + letter, { 8, 16 },
            pixelFont(PageFontPx, true, true));

        QGroupBox *ddBox = groupBox(
            portPage, names.ddGroup, QStringLiteral("DD-Register"), { 104, 8, 273, 105 });
        // toggleAndWrite() finds the port by searching this array for the row that was clicked, so
        // each row must be stored under its own port.
        DDR[port] = new TBoxLine(ddBox);
        DDR[port]->setObjectName(QStringLiteral("DDR_") + letter);
        DDR[port]->setGeometry(16, 24, 153, 49);
        // Read-only stops typing, not setText(). toggleAndWrite() puts the new hex byte into this
        // field and reads it back for the command, so a length limit or input mask that altered
        // the text would alter what is sent.
        V_DDR[port] = readOnlyField(
            ddBox, QStringLiteral("V_DDR_") + letter, QStringLiteral("00"), { 192, 40, 33, 28 });
        levelText(V_DDR[port], label(ddBox, names.ddHex, QStringLiteral("Hex"), { 232, 48 }));
        label(ddBox, names.ddHint, QStringLiteral("(0 = IN , 1 = OUT)"), { 16, 80 },
            pixelFont(WindowFontPx));

        QGroupBox *ioBox = groupBox(
            portPage, names.ioGroup, QStringLiteral("IO-Status"), { 104, 128, 273, 105 });
        IO[port] = new TBoxLine(ioBox);
        IO[port]->setObjectName(QStringLiteral("IO_") + letter);
        IO[port]->setGeometry(16, 24, 153, 49);
        V_IO[port] = readOnlyField(
            ioBox, QStringLiteral("V_IO_") + letter, QStringLiteral("00"), { 192, 40, 33, 28 });
        levelText(V_IO[port], label(ioBox, names.ioHex, QStringLiteral("Hex"), { 232, 48 }));
        label(ioBox, names.ioHint, QStringLiteral("(0 = 0V , 1 = 5V)"), { 16, 80 },
            pixelFont(WindowFontPx));
    }
    boxedLabel(dioPage, "Label69",
        QStringLiteral("> zum toggeln der Bits\n(von DDR oder IO) einfach mit der linken "
                       "Maustaste\nanklicken."),
        { 488, 48, 159, 64 }, pixelFont(HintFontPx), true);
    QGroupBox *singleBox
        = groupBox(dioPage, "GroupBox42", QStringLiteral("Single - Read"), { 496, 120, 161, 73 });
    // CB_IO_StartClick() enables this button only while CB_IO_Start is unchecked. If that box were
    // to start checked, the button would have to be disabled here too.
    Btn_Read_IO = button(singleBox, "Btn_Read_IO", QStringLiteral("NOW"), { 24, 32, 75, 25 });
    QGroupBox *cyclicBox
        = groupBox(dioPage, "GroupBox41", QStringLiteral("Cyclic - Read"), { 496, 200, 161, 105 });
    CB_IO_Start = checkBox(cyclicBox, "CB_IO_Start", QStringLiteral("Start"), { 16, 32, 97, 17 });
    // CB_IO_SpeedChange() passes the entry's index to pollIntervalMs(), so the order of the texts
    // carries meaning. The start entry does not set the timer: buildUi() gives Timer_IO
    // StartIoIntervalMs, and the two must name the same interval.
    CB_IO_Speed = list(cyclicBox, "CB_IO_Speed", textList(PollIntervalTexts), StartEntry.ioInterval,
        { 16, 61 }, 97);
}

// "ADC": a bar and a field per channel, the channel boxes and the interval.
void TForm1::buildAdcPage()
{
    QWidget *adcPage = page(PC_Main, "TabSheet3", QStringLiteral("ADC"));
    // The channel number indexes the places, bars, fields and check boxes alike; showAdcValue()
    // relies on that to put an answer into the right group.
    for (int channel = 0; channel < AdcChannelCount; ++channel) {
        const QString digit = QString::number(channel);
        const AdcGroupPlace &place = AdcGroups[channel];
        QGroupBox *box = groupBox(
            adcPage, place.name, QStringLiteral("ADC-") + digit, { place.pos, QSize(257, 73) });
        PB[channel] = new QProgressBar(box);
        PB[channel]->setObjectName(QStringLiteral("PB") + digit);
        // QProgressBar ignores a value outside its range and keeps the old one, so the range has
        // to cover whatever adcDisplayValue() can return.
        PB[channel]->setRange(0, AdcDisplayMax);
        // A new bar is in its reset state, below the minimum. The explicit 0 makes it agree with
        // the "0" in the field, as CB_Click() does again when a channel is unchecked.
        PB[channel]->setValue(0);
        PB[channel]->setTextVisible(false);
        // The bar shows no text, yet builds it from its format on every new value.
        PB[channel]->setFormat(QString());
        PB[channel]->setGeometry(8, 32, 185, 25);
        ValueStyle::apply(PB[channel]);
        V_ADC[channel] = readOnlyField(
            box, QStringLiteral("V_ADC") + digit, QStringLiteral("0"), { 200, 29, 49, 28 });
    }
    QGroupBox *readBox
        = groupBox(adcPage, "GroupBox39", QStringLiteral("Read"), { 544, 8, 113, 217 });
    // A loop of its own, after all the channel groups: Qt's default tab order follows creation, so
    // these boxes stay together behind the value fields.
    for (int channel = 0; channel < AdcChannelCount; ++channel) {
        const QString digit = QString::number(channel);
        // A new check box is unchecked, and for an unchecked channel Timer_ADCTimer() sends no
        // read and only steps on.
        CB_A[channel] = new QCheckBox(QStringLiteral("ADC-") + digit, readBox);
        CB_A[channel]->setObjectName(QStringLiteral("CB_A") + digit);
        // One box every 24 pixels: channel 7 sits at 24 + 168 = 192 and ends at 209, inside the
        // group's height of 217.
        CB_A[channel]->setGeometry(16, 24 + 24 * channel, 81, 17);
    }
    QGroupBox *intervalBox
        = groupBox(adcPage, "GroupBox40", QStringLiteral("Interval"), { 544, 224, 113, 73 });
    // Uses the same texts as the list on "Digital-IO", but its own start entry. That entry has to
    // agree with StartAdcIntervalMs, which buildUi() gives to Timer_ADC.
    CB_ADC_Speed = list(intervalBox, "CB_ADC_Speed", textList(PollIntervalTexts),
        StartEntry.adcInterval, { 8, 29 }, 97);
    // The 1023 is written out and does not follow AdcDisplayMax, which sets the range of the bars.
    label(adcPage, "Label72", QStringLiteral("(0 = 0V , 1023 = URef)"), { 8, 304 },
        pixelFont(WindowFontPx));
}

// "Debug": the command field, and the two log panes with the splitter between them.
void TForm1::buildDebugPage()
{
    // Two ways of placing meet on this page: the command box and Panel2 have fixed geometries,
    // Panel2's being renewed by resizeEvent(), while a layout holds nothing but the hint at the
    // bottom.
    QWidget *debugPage = page(PC_Main, "TabSheet4", QStringLiteral("Debug"));
    QGroupBox *commandBox
        = groupBox(debugPage, "GroupBox9", QStringLiteral("Kommando"), { 8, 8, 177, 289 });
    Edit_TX = named(new QLineEdit(QStringLiteral("HELP"), commandBox), "Edit_TX");
    Edit_TX->setGeometry(8, 32, 161, 28);
    // Any line goes, however long: the field would cut it at 32767 characters otherwise.
    Edit_TX->setMaxLength(std::numeric_limits<int>::max());
    Btn_Send = button(commandBox, "Btn_Send", QStringLiteral("Send"), { 8, 72, 75, 25 });
    boxedLabel(commandBox, "Label70",
        QStringLiteral("> hier kann ein beliebiger String per V24 gesendet werden"),
        { 8, 120, 152, 48 }, pixelFont(HintFontPx), true);

    Panel2 = panel(debugPage, "Panel2");
    // The start size must be this constant, because resizeEvent() adds the growth of the main
    // pages to the same PaneAreaGeometry. Panel2 also has to exist before buildUi() ends, as its
    // last step calls resizeEvent().
    Panel2->setGeometry(PaneAreaGeometry);
    Panel3 = panel(Panel2, "Panel3");
    Panel6 = panel(Panel2, "Panel6");
    // logSide() fills one pane and hands back its log, its check box and its clear button; the
    // members keep them for use outside this function.
    const LogSide sendSide = logSide(Panel3, "Panel4", "Panel5", "GroupBox6",
        QStringLiteral("Sende-Puffer"), "Memo_TX", "CB_TX_en", "Btn_TX_CLR", 112);
    Memo_TX = sendSide.memo;
    CB_TX_en = sendSide.enable;
    Btn_TX_CLR = sendSide.clear;
    const LogSide receiveSide = logSide(Panel6, "Panel8", "Panel7", "GroupBox7",
        QStringLiteral("Empfangs-Puffer"), "Memo_RX", "CB_RX_en", "Btn_RX_CLR", 120);
    Memo_RX = receiveSide.memo;
    CB_RX_en = receiveSide.enable;
    Btn_RX_CLR = receiveSide.clear;
    // Takes both panes, so it can only be made after Panel3 and Panel6.
    auto *splitter = named(new PaneSplitter(Panel3, Panel6, Panel2), "Splitter1");
    splitter->setSendWidth(SendSideWidth);
    Splitter1 = splitter;

    auto *splitHint = named(new QLabel(QStringLiteral("Fensteraufteilung kann per Maus angepasst "
                                                      "werden"),
                                debugPage),
        "Label71");
    splitHint->setFont(pixelFont(WindowFontPx));
    splitHint->setAlignment(Qt::AlignCenter);
    // Ignored lets the label become narrower than its text, so the hint never demands width from
    // the page; the height is fixed just below.
    splitHint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    splitHint->setFixedHeight(13);
    // A label lies beneath the page's controls: a low window clips it behind "Kommando"
    // instead of drawing it over the command field.
    splitHint->lower();
    auto *pageBottom = unconstrained(new QVBoxLayout(debugPage));
    // The stretch takes all the height left over, which keeps the hint at the page's lower edge at
    // any window size.
    pageBottom->addStretch(1);
    pageBottom->addWidget(splitHint);
}
