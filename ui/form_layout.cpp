// The window's controls and components with their places, texts and start values, and how
// the window follows its size. No handler is bound here.

#include "ui/Main_Form.h"
#include "ui/pane_splitter.h"

#include "dio/poll_interval.h"
#include "platform/baud_rates.h"
#include "platform/box_line.h"
#include "platform/com_port.h"
#include "platform/combo_list.h"
#include "platform/led_check.h"
#include "platform/log_pane.h"
#include "platform/prec_timer.h"
#include "platform/value_style.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSizeGrip>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

using namespace Quorlin;

namespace {

constexpr QRect WindowGeometry { 358, 213, 694, 521 };
constexpr QRect MainPagesGeometry { 8, 64, 679, 361 };
constexpr int MainPagesRightGap = 7;
constexpr int MainPagesGapAboveHint = 3;
constexpr int HintPanelHeight = 63;
constexpr int StatusBarHeight = 30;
// The last status panel is at least this wide and reaches to the right end.
constexpr std::array<int, 3> StatusPanelWidths = { 200, 200, 50 };
constexpr QRect PaneAreaGeometry { 192, 8, 468, 300 };
constexpr int SendSideWidth = 232;
constexpr int ButtonRowHeight = 38;

constexpr int WindowFontPx = 11;
constexpr int PageFontPx = 16;
constexpr int HintFontPx = 13;

constexpr int ComPortCount = 20;

// The names on one port page of "Digital-IO", in page order.
struct PortPageNames
{
    const char *sheet;
    const char *portLabel;
    const char *ddGroup;
    const char *ddHint;
    const char *ddHex;
    const char *ioGroup;
    const char *ioHint;
    const char *ioHex;
};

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
    QPoint pos;
};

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

const QColor Silver { 0xC0, 0xC0, 0xC0 };

// Only the attributes set here override the parent's font; family and the rest inherit.
QFont pixelFont(int pixelSize, bool bold = false, bool underline = false)
{
    QFont font;
    font.setPixelSize(pixelSize);
    if (bold)
        font.setBold(true);
    if (underline)
        font.setUnderline(true);
    return font;
}

template<class Widget> Widget *named(Widget *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A label that sizes itself to its text.
QLabel *label(
    QWidget *parent, const char *name, const QString &text, QPoint pos, const QFont &font = QFont())
{
    auto *label = named(new QLabel(text, parent), name);
    label->setFont(font);
    label->move(pos);
    label->adjustSize();
    return label;
}

// A label of fixed size whose text starts at its top left corner.
QLabel *boxedLabel(QWidget *parent, const char *name, const QString &text, const QRect &geometry,
    const QFont &font, bool wrap)
{
    auto *label = named(new QLabel(text, parent), name);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(wrap);
    label->setGeometry(geometry);
    return label;
}

QGroupBox *groupBox(QWidget *parent, const char *name, const QString &title, const QRect &geometry)
{
    auto *box = named(new QGroupBox(title, parent), name);
    box->setGeometry(geometry);
    return box;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *button = named(new QPushButton(text, parent), name);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setGeometry(geometry);
    return button;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *box = named(new QCheckBox(text, parent), name);
    box->setGeometry(geometry);
    return box;
}

// A one-line field that can be selected and copied but not edited.
QLineEdit *readOnlyField(
    QWidget *parent, const QString &name, const QString &text, const QRect &geometry)
{
    auto *field = new QLineEdit(text, parent);
    field->setObjectName(name);
    field->setReadOnly(true);
    // The fields show digits, which need no shaping; a new value is then laid out at a
    // fraction of the cost, which counts at one value a line.
    // Only the strategy is set, so the field still takes every other font setting from its
    // parent.
    QFont noShaping;
    noShaping.setStyleStrategy(QFont::PreferNoShaping);
    field->setFont(noShaping);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Silver);
    field->setPalette(palette);
    field->setGeometry(geometry);
    ValueStyle::apply(field);
    return field;
}

template<std::size_t N> QStringList textList(const std::array<const char *, N> &texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QLatin1String(text));
    return list;
}

ComboList *list(QWidget *parent, const char *name, const QStringList &texts, int selected,
    QPoint pos, int width)
{
    auto *list = named(new ComboList(parent), name);
    list->addItems(texts);
    list->setItemIndex(selected);
    list->setGeometry(pos.x(), pos.y(), width, list->sizeHint().height());
    return list;
}

QFrame *panel(QWidget *parent, const char *name)
{
    auto *panel = named(new QFrame(parent), name);
    panel->setFrameStyle(QFrame::NoFrame);
    return panel;
}

// A layout that never sets its widget's minimum size: a control that does not fit is
// clipped, as everywhere else in the window.
template<class Layout> Layout *unconstrained(Layout *layout, int margin = 0)
{
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    return layout;
}

// child fills parent's client area, whatever its own minimum size.
void fill(QWidget *parent, QWidget *child, int margin = 0)
{
    child->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    unconstrained(new QVBoxLayout(parent), margin)->addWidget(child);
}

QWidget *page(QTabWidget *pages, const char *name, const QString &caption)
{
    auto *page = named(new QWidget(pages), name);
    page->setAutoFillBackground(true);
    pages->addTab(page, caption);
    return page;
}

// One log pane with its group box, filling host, above a row with an enable box and a
// clear button.
struct LogSide
{
    LogPane *memo;
    QCheckBox *enable;
    QPushButton *clear;
};

LogSide logSide(QWidget *side, const char *memoHost, const char *buttonRow, const char *group,
    const QString &title, const char *memo, const char *enable, const char *clear, int clearLeft)
{
    auto *host = panel(side, memoHost);
    auto *row = panel(side, buttonRow);
    auto *sideLayout = unconstrained(new QVBoxLayout(side));
    host->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->setFixedHeight(ButtonRowHeight);
    sideLayout->addWidget(host, 1);
    sideLayout->addWidget(row);

    auto *box = named(new QGroupBox(title, host), group);
    fill(host, box);
    auto *pane = named(new LogPane(box), memo);
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fill(box, pane, 2);

    return { pane, checkBox(row, enable, QStringLiteral("enable"), { 16, 8, 81, 17 }),
        button(row, clear, QStringLiteral("CLR"), { clearLeft, 8, 51, 25 }) };
}

TPrecTimer *precTimer(QObject *owner, const char *name, int interval, bool periodic, bool enabled)
{
    auto *timer = named(new TPrecTimer(owner), name);
    timer->setInterval(interval);
    timer->setResolution(1);
    timer->setPeriodic(periodic);
    timer->setEnabled(enabled);
    return timer;
}

} // namespace

void TForm1::buildUi()
{
    // Where the classic font is missing, a sans serif of similar width stands in for it.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
        { QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
            QStringLiteral("DejaVu Sans"), QStringLiteral("Arial") });
    QFont windowFont(QStringLiteral("MS Sans Serif"));
    windowFont.setPixelSize(WindowFontPx);
    setFont(windowFont);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quorlin  |  Version " QUORLIN_VERSION));
    QIcon icon;
    for (const int size : { 16, 32, 48 })
        icon.addFile(QStringLiteral(":/icons/quorlin-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setGeometry(WindowGeometry);

    Label1 = boxedLabel(this, "Label1", QStringLiteral("Terminal-Programm für das myAVR-MK3-Board"),
        { 8, 24, 376, 20 }, pixelFont(PageFontPx, true), false);
    LED_Comport = named(new TLedCheck(QStringLiteral("Comport"), this), "LED_Comport");
    LED_Comport->setGeometry(448, 8, 65, 18);
    LED_TxD = named(new TLedCheck(QStringLiteral("TxD"), this), "LED_TxD");
    LED_TxD->setGeometry(448, 24, 65, 18);
    LED_RxD = named(new TLedCheck(QStringLiteral("RxD"), this), "LED_RxD");
    LED_RxD->setGeometry(448, 40, 65, 18);

    PC_Main = named(new QTabWidget(this), "PC_Main");
    PC_Main->setFont(pixelFont(PageFontPx));
    PC_Main->setGeometry(MainPagesGeometry);

    // "COM-Settings"
    QWidget *comPage = page(PC_Main, "TabSheet1", QStringLiteral("COM-Settings"));
    QGroupBox *portBox = groupBox(comPage, "GroupBox1", QStringLiteral("Port"), { 8, 8, 265, 97 });
    QStringList portNames;
    for (int n = 1; n <= ComPortCount; ++n)
        portNames.append(QStringLiteral("COM%1").arg(n));
    CB_ComPort = list(portBox, "CB_ComPort", portNames, 0, { 16, 32 }, 145);
    label(portBox, "Label7", QStringLiteral("Vorsicht...kein check ob Port frei oder vorhanden"),
        { 16, 64 }, pixelFont(WindowFontPx));

    QGroupBox *baudBox
        = groupBox(comPage, "GroupBox8", QStringLiteral("Baudrate"), { 8, 112, 265, 97 });
    CB_Baud = list(baudBox, "CB_Baud", textList(BaudTexts), 6, { 16, 32 }, 145);

    QGroupBox *lineBox
        = groupBox(comPage, "GroupBox2", QStringLiteral("Schnittstelle"), { 8, 216, 265, 89 });
    Btn_ComOpen = button(lineBox, "Btn_ComOpen", QStringLiteral("Open"), { 40, 40, 75, 33 });
    Btn_ComCLose = button(lineBox, "Btn_ComCLose", QStringLiteral("Close"), { 144, 40, 75, 33 });

    QGroupBox *infoBox
        = groupBox(comPage, "GroupBox3", QStringLiteral("Info"), { 288, 8, 369, 153 });
    label(infoBox, "Label3", QStringLiteral("Databits = 8"), { 16, 32 });
    label(infoBox, "Label4", QStringLiteral("Parity = none"), { 16, 56 });
    label(infoBox, "Label5", QStringLiteral("Stopbits = 1"), { 16, 80 });
    label(infoBox, "Label6", QStringLiteral("Flowcontrol = none"), { 16, 104 });

    QGroupBox *charBox = groupBox(comPage, "GroupBox10",
        QStringLiteral("Definitionen (send + receive)"), { 288, 168, 369, 137 });
    label(charBox, "Label17", QStringLiteral("Erlaubte Zeichen :"), { 16, 48 });
    ED_EZ = readOnlyField(
        charBox, QStringLiteral("ED_EZ"), QStringLiteral("20-7E"), { 152, 40, 57, 28 });
    label(charBox, "Label2", QStringLiteral("Hex"), { 213, 48 });
    label(charBox, "Label15", QStringLiteral("Letztes Zeichen :"), { 16, 96 });
    ED_LZ = readOnlyField(
        charBox, QStringLiteral("ED_LZ"), QStringLiteral("0D"), { 176, 88, 33, 28 });
    label(charBox, "Label18", QStringLiteral("Hex"), { 213, 96 });

    // "Digital-IO"
    QWidget *dioPage = page(PC_Main, "TabSheet2", QStringLiteral("Digital-IO"));
    PC_Dig_IO = named(new QTabWidget(dioPage), "PC_Dig_IO");
    PC_Dig_IO->setGeometry(8, 16, 473, 289);
    PC_Dig_IO->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { width: 40px; }"));
    for (int port = 0; port < PortCount; ++port) {
        const PortPageNames &names = PortPages[port];
        const QString letter = QString(QLatin1Char(PortLetters[port]));
        QWidget *portPage = page(PC_Dig_IO, names.sheet, letter);
        label(portPage, names.portLabel, QStringLiteral("Port-") + letter, { 8, 16 },
            pixelFont(PageFontPx, true, true));

        QGroupBox *ddBox = groupBox(
            portPage, names.ddGroup, QStringLiteral("DD-Register"), { 104, 8, 273, 105 });
        DDR[port] = new TBoxLine(ddBox);
        DDR[port]->setObjectName(QStringLiteral("DDR_") + letter);
        DDR[port]->setGeometry(16, 24, 153, 49);
        V_DDR[port] = readOnlyField(
            ddBox, QStringLiteral("V_DDR_") + letter, QStringLiteral("00"), { 192, 40, 33, 28 });
        label(ddBox, names.ddHex, QStringLiteral("Hex"), { 232, 48 });
        label(ddBox, names.ddHint, QStringLiteral("(0 = IN , 1 = OUT)"), { 16, 80 },
            pixelFont(WindowFontPx));

        QGroupBox *ioBox = groupBox(
            portPage, names.ioGroup, QStringLiteral("IO-Status"), { 104, 128, 273, 105 });
        IO[port] = new TBoxLine(ioBox);
        IO[port]->setObjectName(QStringLiteral("IO_") + letter);
        IO[port]->setGeometry(16, 24, 153, 49);
        V_IO[port] = readOnlyField(
            ioBox, QStringLiteral("V_IO_") + letter, QStringLiteral("00"), { 192, 40, 33, 28 });
        label(ioBox, names.ioHex, QStringLiteral("Hex"), { 232, 48 });
        label(ioBox, names.ioHint, QStringLiteral("(0 = 0V , 1 = 5V)"), { 16, 80 },
            pixelFont(WindowFontPx));
    }
    boxedLabel(dioPage, "Label69",
        QStringLiteral("> zum toggeln der Bits\n(von DDR oder IO) einfach mit der linken "
                       "Maustaste\nanklicken."),
        { 488, 48, 159, 64 }, pixelFont(HintFontPx), true);
    QGroupBox *singleBox
        = groupBox(dioPage, "GroupBox42", QStringLiteral("Single - Read"), { 496, 120, 161, 73 });
    Btn_Read_IO = button(singleBox, "Btn_Read_IO", QStringLiteral("NOW"), { 24, 32, 75, 25 });
    QGroupBox *cyclicBox
        = groupBox(dioPage, "GroupBox41", QStringLiteral("Cyclic - Read"), { 496, 200, 161, 105 });
    CB_IO_Start = checkBox(cyclicBox, "CB_IO_Start", QStringLiteral("Start"), { 16, 32, 97, 17 });
    CB_IO_Speed = list(cyclicBox, "CB_IO_Speed", textList(PollIntervalTexts), 3, { 16, 61 }, 97);

    // "ADC"
    QWidget *adcPage = page(PC_Main, "TabSheet3", QStringLiteral("ADC"));
    for (int channel = 0; channel < AdcChannelCount; ++channel) {
        const QString digit = QString::number(channel);
        const AdcGroupPlace &place = AdcGroups[channel];
        QGroupBox *box = groupBox(
            adcPage, place.name, QStringLiteral("ADC-") + digit, { place.pos, QSize(257, 73) });
        PB[channel] = new QProgressBar(box);
        PB[channel]->setObjectName(QStringLiteral("PB") + digit);
        PB[channel]->setRange(0, 1023);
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
    for (int channel = 0; channel < AdcChannelCount; ++channel) {
        const QString digit = QString::number(channel);
        CB_A[channel] = new QCheckBox(QStringLiteral("ADC-") + digit, readBox);
        CB_A[channel]->setObjectName(QStringLiteral("CB_A") + digit);
        CB_A[channel]->setGeometry(16, 24 + 24 * channel, 81, 17);
    }
    QGroupBox *intervalBox
        = groupBox(adcPage, "GroupBox40", QStringLiteral("Interval"), { 544, 224, 113, 73 });
    CB_ADC_Speed = list(intervalBox, "CB_ADC_Speed", textList(PollIntervalTexts), 1, { 8, 29 }, 97);
    label(adcPage, "Label72", QStringLiteral("(0 = 0V , 1023 = URef)"), { 8, 304 },
        pixelFont(WindowFontPx));

    // "Debug"
    QWidget *debugPage = page(PC_Main, "TabSheet4", QStringLiteral("Debug"));
    QGroupBox *commandBox
        = groupBox(debugPage, "GroupBox9", QStringLiteral("Kommando"), { 8, 8, 177, 289 });
    Edit_TX = named(new QLineEdit(QStringLiteral("HELP"), commandBox), "Edit_TX");
    Edit_TX->setGeometry(8, 32, 161, 28);
    Btn_Send = button(commandBox, "Btn_Send", QStringLiteral("Send"), { 8, 72, 75, 25 });
    boxedLabel(commandBox, "Label70",
        QStringLiteral("> hier kann ein beliebiger String per V24 gesendet werden"),
        { 8, 120, 152, 48 }, pixelFont(HintFontPx), true);

    Panel2 = panel(debugPage, "Panel2");
    Panel2->setGeometry(PaneAreaGeometry);
    Panel3 = panel(Panel2, "Panel3");
    Panel6 = panel(Panel2, "Panel6");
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
    auto *splitter = named(new PaneSplitter(Panel3, Panel6, Panel2), "Splitter1");
    splitter->setSendWidth(SendSideWidth);
    Splitter1 = splitter;

    auto *splitHint = named(new QLabel(QStringLiteral("Fensteraufteilung kann per Maus angepasst "
                                                      "werden"),
                                debugPage),
        "Label71");
    splitHint->setFont(pixelFont(WindowFontPx));
    splitHint->setAlignment(Qt::AlignCenter);
    splitHint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    splitHint->setFixedHeight(13);
    auto *pageBottom = unconstrained(new QVBoxLayout(debugPage));
    pageBottom->addStretch(1);
    pageBottom->addWidget(splitHint);

    // The hint panel.
    Panel1 = panel(this, "Panel1");
    static_cast<QFrame *>(Panel1)->setFrameStyle(QFrame::Panel | QFrame::Raised);
    label(Panel1, "Label68",
        QStringLiteral("Hinweis : Zum benutzen der Digital-IO und der ADC-Funktionen"), { 8, 8 });
    label(Panel1, "Label12",
        QStringLiteral("muss auf dem MK3-Board die LIB : \"QuorlinLib\" eingebunden und "
                       "aktiviert sein."),
        { 8, 26 });
    label(Panel1, "Label13",
        QStringLiteral("Diese LIB (und andere) gibt es unter [%1]").arg(QLatin1String(WebAddress)),
        { 8, 42 });

    StatusBar = named(new QWidget(this), "StatusBar");
    StatusBar->setFont(QApplication::font("QStatusBar"));
    for (int n = 0; n < int(StatusPanels.size()); ++n) {
        auto *panelText = new QLabel(StatusBar);
        panelText->setObjectName(QStringLiteral("StatusPanel%1").arg(n));
        panelText->setAlignment(Qt::AlignCenter);
        panelText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        StatusPanels[n] = panelText;
    }
    auto *grip = named(new QSizeGrip(StatusBar), "SizeGrip");
    grip->resize(grip->sizeHint());

    ComPort = named(new TComPortN(this), "ComPort");
    ComPort->setPort(QStringLiteral("COM1"));
    ComPort->setBaudRate(115200);
    Timer_Tx = precTimer(this, "Timer_Tx", 100, false, false);
    Timer_Rx = precTimer(this, "Timer_Rx", 100, false, false);
    Timer_ADC = precTimer(this, "Timer_ADC", 50, true, true);
    Timer_IO = precTimer(this, "Timer_IO", 250, true, true);

    // Places everything that follows the window size for the design size already, so the
    // window is right before it is first shown.
    QResizeEvent designSize(size(), size());
    resizeEvent(&designSize);
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    StatusBar->setGeometry(0, h - StatusBarHeight, w, StatusBarHeight);
    int left = 0;
    for (int n = 0; n < int(StatusPanels.size()); ++n) {
        const bool last = n + 1 == int(StatusPanels.size());
        const int width = last ? std::max(StatusPanelWidths[n], w - left) : StatusPanelWidths[n];
        StatusPanels[n]->setGeometry(left, 0, width, StatusBarHeight);
        left += width;
    }
    auto *grip = StatusBar->findChild<QSizeGrip *>();
    grip->move(w - grip->width(), StatusBarHeight - grip->height());
    Panel1->setGeometry(0, h - StatusBarHeight - HintPanelHeight, w, HintPanelHeight);
    const int pagesBottom = Panel1->y() - MainPagesGapAboveHint;
    const QRect pages(MainPagesGeometry.topLeft(),
        QSize(std::max(0, w - MainPagesGeometry.x() - MainPagesRightGap),
            std::max(0, pagesBottom - MainPagesGeometry.y())));
    PC_Main->setGeometry(pages);
    // The pane area keeps its distances to the page's edges, so it grows with the pages.
    const QSize growth = pages.size() - MainPagesGeometry.size();
    Panel2->setGeometry(QRect(
        PaneAreaGeometry.topLeft(), (PaneAreaGeometry.size() + growth).expandedTo(QSize(0, 0))));
}
