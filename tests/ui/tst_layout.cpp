// The main window's controls: names, kinds, places, texts, fonts and start values, how the
// window follows its size, and the splitter between the two log panes.

#include "controls/pane_splitter.h"
#include "ui/Main_Form.h"

#include "controls/box_line.h"
#include "controls/combo_list.h"
#include "controls/led_check.h"
#include "controls/log_pane.h"
#include "serial/com_port.h"
#include "timer/prec_timer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSizeGrip>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

// Stands in an expected rectangle for a coordinate or size that control() does not compare. It
// works because none of the expected positions or sizes is really -1.
constexpr int Any = -1;

// The names on one port page, as in the page table.
struct PortPage
{
    // The letter serves twice: as the text of the page's tab, and as the ending of the four names
    // that control_data() builds, such as DDR_A, V_DDR_A, IO_A and V_IO_A.
    const char *letter;
    const char *sheet;
    const char *portLabel;
    const char *ddGroup;
    const char *ddHint;
    const char *ddHex;
    const char *ioGroup;
    const char *ioHint;
    const char *ioHex;
};

// The numbers in the names follow no formula (page K has Label31, page L has Label16), so they are
// listed and not computed. The letters skip I, which makes 11 entries; window() expects the same
// number of tabs.
const PortPage PortPages[] = {
    { "A", "TabSheet5", "Label10", "GroupBox4", "Label8", "Label11", "GroupBox5", "Label9",
        "Label14" },
    { "B", "TabSheet6", "Label23", "GroupBox13", "Label32", "Label33", "GroupBox22", "Label50",
        "Label51" },
    { "C", "TabSheet7", "Label24", "GroupBox14", "Label34", "Label35", "GroupBox23", "Label52",
        "Label53" },
    { "D", "TabSheet8", "Label25", "GroupBox15", "Label36", "Label37", "GroupBox24", "Label54",
        "Label55" },
    { "E", "TabSheet9", "Label26", "GroupBox16", "Label38", "Label39", "GroupBox25", "Label56",
        "Label57" },
    { "F", "TabSheet10", "Label27", "GroupBox17", "Label40", "Label41", "GroupBox26", "Label58",
        "Label59" },
    { "G", "TabSheet11", "Label28", "GroupBox18", "Label42", "Label43", "GroupBox27", "Label60",
        "Label61" },
    { "H", "TabSheet12", "Label29", "GroupBox19", "Label44", "Label45", "GroupBox28", "Label62",
        "Label63" },
    { "J", "TabSheet13", "Label30", "GroupBox20", "Label46", "Label47", "GroupBox29", "Label64",
        "Label65" },
    { "K", "TabSheet14", "Label31", "GroupBox21", "Label48", "Label49", "GroupBox30", "Label66",
        "Label67" },
    { "L", "TabSheet15", "Label16", "GroupBox11", "Label19", "Label20", "GroupBox12", "Label21",
        "Label22" },
};

// Indexed by ADC channel, 0 to 7. The order is that of the channels and not of the numbers:
// channel 1 is GroupBox33 and channel 4 is GroupBox32.
const char *const AdcGroups[] = { "GroupBox31", "GroupBox33", "GroupBox34", "GroupBox35",
    "GroupBox32", "GroupBox36", "GroupBox37", "GroupBox38" };

// The nearest ancestor that is one of the window's own controls, not a part of a Qt widget
// such as the page stack of a page control.
QWidget *owner(const QWidget *widget)
{
    // Returns null for a top-level window, so control() checks the result before it asks for a
    // name.
    QWidget *parent = widget->parentWidget();
    // Qt gives its helper widgets names that begin with "qt_". A page such as TabSheet1 has the
    // tab widget's internal stack as its direct parent; skipping that yields PC_Main, the parent
    // the table names.
    while (parent && parent->objectName().startsWith(QLatin1String("qt_")))
        parent = parent->parentWidget();
    return parent;
}

// Returns the tab widget that has this widget as a page, or null if it is not a page.
QTabWidget *pagesOf(const QWidget *page)
{
    // QTabWidget keeps its pages in an internal QStackedWidget, so the tab widget is two steps up
    // from the page. For a window without a parent the cast receives null and gives null, which
    // ends the search here.
    auto *stack = qobject_cast<QStackedWidget *>(page->parentWidget());
    return stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
}

// Shows every page the widget lies on, as a user would before looking at it.
void bringIntoView(QWidget *widget)
{
    // The walk begins with the widget itself, so a page passed in is shown as well. It goes from
    // the inside outwards: for V_DDR_A it first selects TabSheet5 in PC_Dig_IO, then TabSheet2 in
    // PC_Main.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (QTabWidget *pages = pagesOf(w))
            pages->setCurrentWidget(w);
    }
    // Qt delivers layout requests as posted events. Sending them now lets callers read the
    // geometry directly after this function.
    QCoreApplication::sendPostedEvents();
}

// Each kind of control keeps its visible text under a different property, so the casts are tried
// in turn until one fits. A kind without a text of its own gives a null string.
QString textOf(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *box = qobject_cast<QGroupBox *>(widget))
        return box->title();
    if (auto *field = qobject_cast<QLineEdit *>(widget))
        return field->text();
    if (auto *lamp = qobject_cast<TLedCheck *>(widget))
        return lamp->caption();
    if (auto *list = qobject_cast<ComboList *>(widget))
        return list->currentText();
    // A page is a plain widget with no text of its own. What the user reads is the caption of its
    // tab, which has to be asked of the tab widget through the page's index.
    if (QTabWidget *pages = pagesOf(widget))
        return pages->tabText(pages->indexOf(widget));
    return {};
}

// Reduces the state of a control to one value that a table row can hold: an index for lists and
// tab widgets, a bool for check boxes and lamps, a number for the rest. Other kinds give an
// invalid variant, so their rows must leave the start value out.
QVariant startOf(QWidget *widget)
{
    if (auto *list = qobject_cast<ComboList *>(widget))
        return list->itemIndex();
    if (auto *box = qobject_cast<QCheckBox *>(widget))
        return box->isChecked();
    if (auto *bar = qobject_cast<QProgressBar *>(widget))
        return bar->value();
    if (auto *lamp = qobject_cast<TLedCheck *>(widget))
        return lamp->isChecked();
    if (auto *pages = qobject_cast<QTabWidget *>(widget))
        return pages->currentIndex();
    if (auto *row = qobject_cast<TBoxLine *>(widget)) {
        // A row of boxes is summed up as the number of boxes that are on. An expected 0 therefore
        // demands that all of them are off, while a higher number would not tell which ones are
        // on.
        int on = 0;
        for (int box = 0; box < TBoxLine::BoxCount; ++box)
            on += row->status(box) ? 1 : 0;
        return on;
    }
    return {};
}

} // namespace

// Qt Test runs the private slots. It calls init() and cleanup() around each data row, so a row
// gets a window of its own and cannot disturb the next one. The _data() functions run before
// init(), when m_form is still null, and so must not touch the window.
class TestLayout : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void control_data();
    void control();
    void listEntries_data();
    void listEntries();
    void components_data();
    void components();
    void window();
    void statusPanelsEmptyAtCreation();
    void resizeMovesOnlyWhatIsAnchored();
    void smallWindowHidesTheHintBehindTheControls();
    void splitterDrag_data();
    void splitterDrag();
    void splitterDragEndsWhenABoxBlocksTheWindow();
    void readOnlyInput_data();
    void readOnlyInput();
    void valueTextLevelWithItsLabel_data();
    void valueTextLevelWithItsLabel();
    void lampClickChangesNothing_data();
    void lampClickChangesNothing();
    void pageClickLeavesFocusOnTheTabBar_data();
    void pageClickLeavesFocusOnTheTabBar();
    void readOnlyFieldsTakeFocusByClickOnly();
    void assistiveToolsNameWhatTheCaptionsName_data();
    void assistiveToolsNameWhatTheCaptionsName();
    void assistiveToolsFindTheStatusBar();

private:
    // An overload beside the test slot of the same name; the argument tells them apart. It
    // searches the whole tree below the form by type and name, so a control of the right name but
    // another type also gives null.
    template<class T = QWidget> T *control(const char *name) const
    {
        auto *widget = m_form->findChild<T *>(QLatin1String(name));
        if (!widget)
            qWarning("no control %s", name);
        // Null if nothing matched. The warning above has then already put the name in the test
        // log, which the null pointer could not tell.
        return widget;
    }

    // Owns the window under test from init() to cleanup(); null in between.
    std::unique_ptr<TForm1> m_form;
};

void TestLayout::init()
{
    m_form = std::make_unique<TForm1>();
    m_form->show();
    // The tests compare real geometry, focus and painting, so none starts before the window system
    // has exposed the window. A failure here makes Qt Test skip the body of the test.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestLayout::cleanup()
{
    // Destroys the window before init() builds the next one. Assigning a new form over the old one
    // would construct the second while the first still lives.
    m_form.reset();
}

void TestLayout::control_data()
{
    // The tag of a row is the object name of the control, and control() uses it for the lookup;
    // the columns hold what is expected of that control.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("text"); // a null string is not checked
    QTest::addColumn<QRect>("geometry"); // Any for what the table leaves open
    QTest::addColumn<int>("fontPx"); // 0: not checked
    // Always checked, unlike the columns around it: an empty style demands a font that is neither
    // bold nor underlined.
    QTest::addColumn<QString>("fontStyle");
    QTest::addColumn<QVariant>("start"); // invalid: not checked

    // Lets a row end after the font size. The style then defaults to plain and the start value to
    // an invalid variant, which control() skips.
    auto row = [](const QString &name, const char *kind, const QString &parent, const QString &text,
                   QRect geometry, int fontPx, const char *style = "", QVariant start = {}) {
        QTest::newRow(qPrintable(name)) << QString::fromLatin1(kind) << parent << text << geometry
                                        << fontPx << QString::fromLatin1(style) << start;
    };
    // For labels and other controls whose size is left open; only the position is compared.
    auto at = [](int x, int y) { return QRect(x, y, Any, Any); };
    // For the combo lists: position and width are compared, the height is left open.
    auto wide = [](int x, int y, int w) { return QRect(x, y, w, Any); };
    // Must stay a null string. An empty literal "" would make a string that is not null, and
    // control() would then compare the text.
    const QString none;
    const QString form = QStringLiteral("Form1");

    row("Label1", "QLabel", form, "Terminal-Programm für das myAVR-MK3-Board", { 8, 24, 376, 20 },
        16, "bold");
    row("LED_Comport", "TLedCheck", form, "Comport", { 448, 8, 65, 18 }, 11, "", false);
    row("LED_TxD", "TLedCheck", form, "TxD", { 448, 24, 65, 18 }, 11, "", false);
    row("LED_RxD", "TLedCheck", form, "RxD", { 448, 40, 65, 18 }, 11, "", false);
    row("PC_Main", "QTabWidget", form, none, { 8, 64, 679, 361 }, 16, "", 0);
    // From here down the areas stack without gaps: 428 + 63 = 491, where the status bar starts,
    // and 491 + 30 = 521, the height of the window.
    row("Panel1", "QFrame", form, none, { 0, 428, 694, 63 }, 11);
    row("StatusBar", "QWidget", form, none, { 0, 491, 694, 30 }, 0);
    // The three panels fill the width of the status bar: 200 + 200 + 294 = 694.
    row("StatusPanel0", "QLabel", "StatusBar", none, { 0, 0, 200, 30 }, 0);
    row("StatusPanel1", "QLabel", "StatusBar", none, { 200, 0, 200, 30 }, 0);
    row("StatusPanel2", "QLabel", "StatusBar", none, { 400, 0, 294, 30 }, 0);

    row("Label68", "QLabel", "Panel1",
        "Hinweis : Zum benutzen der Digital-IO und der ADC-Funktionen", at(8, 8), 11);
    row("Label12", "QLabel", "Panel1",
        "muss auf dem MK3-Board die LIB : \"QuorlinLib\" eingebunden und aktiviert sein.",
        at(8, 26), 11);
    row("Label13", "QLabel", "Panel1",
        QStringLiteral("Diese LIB (und andere) gibt es unter [%1]").arg(TForm1::WebAddress),
        at(8, 42), 11);

    // The tab widget places its pages itself, so the page rows check kind, parent, caption and
    // font but no geometry.
    row("TabSheet1", "QWidget", "PC_Main", "COM-Settings", at(Any, Any), 16);
    row("TabSheet2", "QWidget", "PC_Main", "Digital-IO", at(Any, Any), 16);
    row("TabSheet3", "QWidget", "PC_Main", "ADC", at(Any, Any), 16);
    row("TabSheet4", "QWidget", "PC_Main", "Debug", at(Any, Any), 16);

    row("GroupBox1", "QGroupBox", "TabSheet1", "Port", { 8, 8, 265, 97 }, 16);
    row("CB_ComPort", "ComboList", "GroupBox1", "COM1", wide(16, 32, 145), 16, "", 0);
    row("Label7", "QLabel", "GroupBox1", "Vorsicht...kein check ob Port frei oder vorhanden",
        at(16, 64), 11);
    row("GroupBox8", "QGroupBox", "TabSheet1", "Baudrate", { 8, 112, 265, 97 }, 16);
    // Text and index are two views of one choice: entry 6, counted from 0, in the list of
    // listEntries_data() is "115200 bd".
    row("CB_Baud", "ComboList", "GroupBox8", "115200 bd", wide(16, 32, 145), 16, "", 6);
    row("GroupBox2", "QGroupBox", "TabSheet1", "Schnittstelle", { 8, 216, 265, 89 }, 16);
    row("Btn_ComOpen", "QPushButton", "GroupBox2", "Open", { 40, 40, 75, 33 }, 16);
    row("Btn_ComCLose", "QPushButton", "GroupBox2", "Close", { 144, 40, 75, 33 }, 16);
    row("GroupBox3", "QGroupBox", "TabSheet1", "Info", { 288, 8, 369, 153 }, 16);
    row("Label3", "QLabel", "GroupBox3", "Databits = 8", at(16, 32), 16);
    row("Label4", "QLabel", "GroupBox3", "Parity = none", at(16, 56), 16);
    row("Label5", "QLabel", "GroupBox3", "Stopbits = 1", at(16, 80), 16);
    row("Label6", "QLabel", "GroupBox3", "Flowcontrol = none", at(16, 104), 16);
    row("GroupBox10", "QGroupBox", "TabSheet1", "Definitionen (send + receive)",
        { 288, 168, 369, 137 }, 16);
    row("Label17", "QLabel", "GroupBox10", "Erlaubte Zeichen :", at(16, 48), 16);
    row("ED_EZ", "QLineEdit", "GroupBox10", "20-7E", { 152, 40, 57, 28 }, 16);
    row("Label2", "QLabel", "GroupBox10", "Hex", at(213, 48), 16);
    row("Label15", "QLabel", "GroupBox10", "Letztes Zeichen :", at(16, 96), 16);
    row("ED_LZ", "QLineEdit", "GroupBox10", "0D", { 176, 88, 33, 28 }, 16);
    row("Label18", "QLabel", "GroupBox10", "Hex", at(213, 96), 16);

    row("PC_Dig_IO", "QTabWidget", "TabSheet2", none, { 8, 16, 473, 289 }, 16, "", 0);
    row("Label69", "QLabel", "TabSheet2",
        "> zum toggeln der Bits\n(von DDR oder IO) einfach mit der linken Maustaste\nanklicken.",
        { 488, 48, 159, 64 }, 13);
    row("GroupBox42", "QGroupBox", "TabSheet2", "Single - Read", { 496, 120, 161, 73 }, 16);
    row("Btn_Read_IO", "QPushButton", "GroupBox42", "NOW", { 24, 32, 75, 25 }, 16);
    row("GroupBox41", "QGroupBox", "TabSheet2", "Cyclic - Read", { 496, 200, 161, 105 }, 16);
    row("CB_IO_Start", "QCheckBox", "GroupBox41", "Start", { 16, 32, 97, 17 }, 16, "", false);
    // Index 3 is "250ms", the interval components_data() expects of Timer_IO. A change to one
    // start value needs the same change in the other.
    row("CB_IO_Speed", "ComboList", "GroupBox41", "250ms", wide(16, 61, 97), 16, "", 3);
    // Adds twelve rows for each port page. The positions are the same on all pages because they
    // are relative to the parent; only the names and the letter differ.
    for (const PortPage &port : PortPages) {
        const QString letter = QLatin1String(port.letter);
        row(port.sheet, "QWidget", "PC_Dig_IO", letter, at(Any, Any), 16);
        row(port.portLabel, "QLabel", port.sheet, "Port-" + letter, at(8, 16), 16,
            "bold underline");
        row(port.ddGroup, "QGroupBox", port.sheet, "DD-Register", { 104, 8, 273, 105 }, 16);
        row("DDR_" + letter, "TBoxLine", port.ddGroup, none, { 16, 24, 153, 49 }, 16, "", 0);
        row("V_DDR_" + letter, "QLineEdit", port.ddGroup, "00", { 192, 40, 33, 28 }, 16);
        row(port.ddHex, "QLabel", port.ddGroup, "Hex", at(232, 48), 16);
        row(port.ddHint, "QLabel", port.ddGroup, "(0 = IN , 1 = OUT)", at(16, 80), 11);
        row(port.ioGroup, "QGroupBox", port.sheet, "IO-Status", { 104, 128, 273, 105 }, 16);
        row("IO_" + letter, "TBoxLine", port.ioGroup, none, { 16, 24, 153, 49 }, 16, "", 0);
        row("V_IO_" + letter, "QLineEdit", port.ioGroup, "00", { 192, 40, 33, 28 }, 16);
        row(port.ioHex, "QLabel", port.ioGroup, "Hex", at(232, 48), 16);
        row(port.ioHint, "QLabel", port.ioGroup, "(0 = 0V , 1 = 5V)", at(16, 80), 11);
    }

    for (int channel = 0; channel < 8; ++channel) {
        const QString n = QString::number(channel);
        const QString group = QLatin1String(AdcGroups[channel]);
        // Channels 0 to 3 form the left column and 4 to 7 the right one, 72 pixels apart
        // downwards. Channel 5 gives x = 272 and y = 8 + 72 * 1 = 80. The boxes are 73 high, so
        // neighbours share one pixel row.
        row(group, "QGroupBox", "TabSheet3", "ADC-" + n,
            { channel < 4 ? 8 : 272, 8 + 72 * (channel % 4), 257, 73 }, 16);
        row("PB" + n, "QProgressBar", group, none, { 8, 32, 185, 25 }, 16, "", 0);
        row("V_ADC" + n, "QLineEdit", group, "0", { 200, 29, 49, 28 }, 16);
        // The check boxes do not lie in the channel's own group but in GroupBox39, one below the
        // other every 24 pixels. Channel 7 sits at 24 + 24 * 7 = 192 and ends at 209, within the
        // group's 217.
        row("CB_A" + n, "QCheckBox", "GroupBox39", "ADC-" + n, { 16, 24 + 24 * channel, 81, 17 },
            16, "", false);
    }
    row("GroupBox39", "QGroupBox", "TabSheet3", "Read", { 544, 8, 113, 217 }, 16);
    row("GroupBox40", "QGroupBox", "TabSheet3", "Interval", { 544, 224, 113, 73 }, 16);
    // Index 1 is "50ms", the interval components_data() expects of Timer_ADC.
    row("CB_ADC_Speed", "ComboList", "GroupBox40", "50ms", wide(8, 29, 97), 16, "", 1);
    row("Label72", "QLabel", "TabSheet3", "(0 = 0V , 1023 = URef)", at(8, 304), 11);

    row("GroupBox9", "QGroupBox", "TabSheet4", "Kommando", { 8, 8, 177, 289 }, 16);
    row("Edit_TX", "QLineEdit", "GroupBox9", "HELP", { 8, 32, 161, 28 }, 16);
    row("Btn_Send", "QPushButton", "GroupBox9", "Send", { 8, 72, 75, 25 }, 16);
    row("Label70", "QLabel", "GroupBox9",
        "> hier kann ein beliebiger String per V24 gesendet werden", { 8, 120, 152, 48 }, 13);
    // The parts of this panel add up to its size: 232 + 15 + 221 = 468 across, and 262 + 38 = 300
    // down on both sides. The splitter and resize tests count on the 468, the 15 and the 232.
    row("Panel2", "QFrame", "TabSheet4", none, { 192, 8, 468, 300 }, 16);
    row("Panel3", "QFrame", "Panel2", none, { 0, 0, 232, 300 }, 16);
    row("Splitter1", "PaneSplitter", "Panel2", none, { 232, 0, 15, 300 }, 16);
    row("Panel6", "QFrame", "Panel2", none, { 247, 0, 221, 300 }, 16);
    row("Panel4", "QFrame", "Panel3", none, { 0, 0, 232, 262 }, 16);
    row("Panel5", "QFrame", "Panel3", none, { 0, 262, 232, 38 }, 16);
    row("GroupBox6", "QGroupBox", "Panel4", "Sende-Puffer", { 0, 0, 232, 262 }, 16);
    // Only kind, parent, font and the enabled state are compared here: textOf() and startOf() know
    // no LogPane, and the geometry is left open.
    row("Memo_TX", "LogPane", "GroupBox6", none, at(Any, Any), 16);
    row("CB_TX_en", "QCheckBox", "Panel5", "enable", { 16, 8, 81, 17 }, 16, "", false);
    row("Btn_TX_CLR", "QPushButton", "Panel5", "CLR", { 112, 8, 51, 25 }, 16);
    row("Panel8", "QFrame", "Panel6", none, { 0, 0, 221, 262 }, 16);
    row("Panel7", "QFrame", "Panel6", none, { 0, 262, 221, 38 }, 16);
    row("GroupBox7", "QGroupBox", "Panel8", "Empfangs-Puffer", { 0, 0, 221, 262 }, 16);
    row("Memo_RX", "LogPane", "GroupBox7", none, at(Any, Any), 16);
    row("CB_RX_en", "QCheckBox", "Panel7", "enable", { 16, 8, 81, 17 }, 16, "", false);
    row("Btn_RX_CLR", "QPushButton", "Panel7", "CLR", { 120, 8, 51, 25 }, 16);
    // The y is left open because this label sits at the bottom of the page, whose height the tab
    // widget decides. resizeMovesOnlyWhatIsAnchored() checks it against the page.
    row("Label71", "QLabel", "TabSheet4", "Fensteraufteilung kann per Maus angepasst werden",
        at(0, Any), 11);
}

void TestLayout::control()
{
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    QFETCH(int, fontPx);
    QFETCH(QString, fontStyle);
    QFETCH(QVariant, start);

    auto *widget = m_form->findChild<QWidget *>(QLatin1String(QTest::currentDataTag()));
    // Guards the lines below, which use the pointer. A misspelt name in the table ends the row
    // here.
    QVERIFY2(widget, "no control of that name");
    // inherits() also accepts a base class, so "QWidget" fits any control and "QFrame" fits its
    // subclasses. On failure the message shows the actual class.
    QVERIFY2(widget->inherits(qPrintable(kind)), widget->metaObject()->className());
    QVERIFY(owner(widget));
    QCOMPARE(owner(widget)->objectName(), parent);
    if (!text.isNull())
        QCOMPARE(textOf(widget), text);

    // Qt puts off laying out a page that is not shown, so its geometry may be stale until the page
    // has been selected. This must come before the geometry is read.
    bringIntoView(widget);
    const QRect actual = widget->geometry();
    if (geometry.x() != Any)
        QCOMPARE(actual.x(), geometry.x());
    if (geometry.y() != Any)
        QCOMPARE(actual.y(), geometry.y());
    if (geometry.width() != Any)
        QCOMPARE(actual.width(), geometry.width());
    if (geometry.height() != Any)
        QCOMPARE(actual.height(), geometry.height());

    // pixelSize() is -1 for a font set in points, so an expected size also demands that the font
    // was set in pixels.
    if (fontPx)
        QCOMPARE(widget->font().pixelSize(), fontPx);
    QCOMPARE(widget->font().bold(), fontStyle.contains(QLatin1String("bold")));
    QCOMPARE(widget->font().underline(), fontStyle.contains(QLatin1String("underline")));
    if (start.isValid())
        QCOMPARE(startOf(widget), start);
    // A widget counts as disabled when one of its ancestors is, so this covers the groups and
    // pages around it too.
    QVERIFY(widget->isEnabled());
}

void TestLayout::listEntries_data()
{
    QTest::addColumn<QStringList>("entries");
    QStringList ports;
    for (int n = 1; n <= 20; ++n)
        ports << QStringLiteral("COM%1").arg(n);
    // Shared by the two speed lists, so a new step must appear in both CB_IO_Speed and
    // CB_ADC_Speed.
    const QStringList intervals = { "25ms", "50ms", "100ms", "250ms", "500ms", "1s" };
    QTest::newRow("CB_ComPort") << ports;
    QTest::newRow("CB_Baud") << QStringList { "4800 bd", "9600 bd", "14400 bd", "19200 bd",
        "38400 bd", "57600 bd", "115200 bd" };
    QTest::newRow("CB_IO_Speed") << intervals;
    QTest::newRow("CB_ADC_Speed") << intervals;
}

void TestLayout::listEntries()
{
    QFETCH(QStringList, entries);
    auto *list = control<ComboList>(QTest::currentDataTag());
    QVERIFY(list);
    QStringList actual;
    for (int i = 0; i < list->count(); ++i)
        actual << list->itemText(i);
    // Compares the whole list at once, which checks the number and the order of the entries as
    // well as their texts. The order matters because the start indexes in control_data() point
    // into it.
    QCOMPARE(actual, entries);
    QVERIFY(list->isEditable());
}

void TestLayout::components_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("periodic");
    QTest::addColumn<bool>("enabled");
    // The two one-shot timers begin disabled, while the two periodic ones run from the start with
    // the intervals that their combo lists show.
    QTest::newRow("Timer_Tx") << 100 << false << false;
    QTest::newRow("Timer_Rx") << 100 << false << false;
    QTest::newRow("Timer_ADC") << 50 << true << true;
    QTest::newRow("Timer_IO") << 250 << true << true;
}

void TestLayout::components()
{
    QFETCH(int, interval);
    QFETCH(bool, periodic);
    QFETCH(bool, enabled);
    auto *timer = m_form->findChild<TPrecTimer *>(QLatin1String(QTest::currentDataTag()));
    QVERIFY(timer);
    // As a child of the form the timer is destroyed with it.
    QCOMPARE(timer->parent(), m_form.get());
    QCOMPARE(timer->interval(), interval);
    QCOMPARE(timer->resolution(), 1);
    QCOMPARE(timer->periodic(), periodic);
    QCOMPARE(timer->enabled(), enabled);
}

void TestLayout::window()
{
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Quorlin  |  Version 1.4"));
    QCOMPARE(m_form->size(), QSize(694, 521));
    // At its design place where the screen has room (tst_screen_fit); on any screen within
    // the available area.
    QVERIFY(m_form->screen()->availableGeometry().contains(m_form->frameGeometry()));
    QVERIFY(!m_form->windowIcon().isNull());
    QCOMPARE(m_form->font().pixelSize(), 11);
    // QFontInfo reports the font that is really used after substitution, not the one asked for.
    // That depends on the fonts installed, hence a list of accepted families.
    const QString family = QFontInfo(m_form->font()).family();
    QVERIFY2(QStringList({ "MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans",
                             "DejaVu Sans", "Arial" })
                 .contains(family),
        qPrintable(family));

    auto *port = m_form->findChild<TComPortN *>(QStringLiteral("ComPort"));
    QVERIFY(port);
    // The port object must agree with the entries selected at the start in CB_ComPort and CB_Baud,
    // and must not have been opened by creating the window.
    QCOMPARE(port->port(), QStringLiteral("COM1"));
    QCOMPARE(port->baudRate(), 115200);
    QVERIFY(!port->connected());

    // The port pages' tabs are all 40 pixels wide.
    auto *ports = control<QTabWidget>("PC_Dig_IO");
    QCOMPARE(ports->count(), 11);
    for (int i = 0; i < ports->count(); ++i)
        QCOMPARE(ports->tabBar()->tabRect(i).width(), 40);

    auto *grip = control<QWidget>("StatusBar")->findChild<QSizeGrip *>();
    QVERIFY(grip);
    // QRect::right() is the last column inside the rectangle, x + width - 1. At a width of 694 the
    // grip must end in column 693 to touch the edge.
    QCOMPARE(grip->geometry().right(), control<QWidget>("StatusBar")->width() - 1);

    // No default button, no shortcuts: Enter and Alt keys do nothing by themselves.
    for (QPushButton *button : m_form->findChildren<QPushButton *>()) {
        QVERIFY2(!button->autoDefault() && !button->isDefault(), qPrintable(button->objectName()));
        // Qt turns an ampersand in a button's text into an Alt shortcut, so this also catches a
        // caption that contains one by mistake.
        QVERIFY2(button->shortcut().isEmpty(), qPrintable(button->objectName()));
    }
    QVERIFY(m_form->findChildren<QShortcut *>().isEmpty());
    for (QAction *action : m_form->findChildren<QAction *>())
        QVERIFY2(action->shortcut().isEmpty(), qPrintable(action->text()));
}

void TestLayout::statusPanelsEmptyAtCreation()
{
    // A second form that is never shown, read before any event can reach it. The one from init()
    // is already on the screen, and its panels may have been filled by then.
    TForm1 fresh;
    QCOMPARE(fresh.StatusPanels[0]->objectName(), QStringLiteral("StatusPanel0"));
    for (QLabel *panel : fresh.StatusPanels)
        QVERIFY2(panel->text().isEmpty(), qPrintable(panel->objectName()));
}

void TestLayout::resizeMovesOnlyWhatIsAnchored()
{
    auto *debug = control("TabSheet4");
    // The page has to be the visible one, so that it is laid out before the first measurement and
    // follows the resize.
    bringIntoView(debug);
    const QStringList fixed = { "Label1", "LED_Comport", "LED_RxD", "GroupBox9", "Edit_TX",
        "Label70", "GroupBox1", "PC_Dig_IO", "GroupBox39", "Label72" };
    // Taken before the resize. Geometry is relative to the parent, so a control with a fixed place
    // keeps these values even when its page grows.
    QList<QRect> before;
    for (const QString &name : fixed)
        before << control(qPrintable(name))->geometry();
    const QSize pageBefore = debug->size();
    auto *hint = control("Label71");
    // The hint is a strip 13 pixels high along the bottom edge of the page, as wide as the page.
    QCOMPARE(hint->geometry(), QRect(0, pageBefore.height() - 13, pageBefore.width(), 13));

    // Adds 100 to the width and 50 to the height, which gives 794 x 571. The expected values below
    // are the design values plus these amounts, or unchanged where a side is not anchored.
    m_form->resize(694 + 100, 521 + 50);
    // A resize may arrive only after some events have been processed, so the first comparison of
    // each chain retries; those that follow it compare directly.
    QTRY_COMPARE(control("PC_Main")->geometry(), QRect(8, 64, 679 + 100, 361 + 50));
    QTRY_COMPARE(debug->size(), pageBefore + QSize(100, 50));
    // Panel and status bar keep their heights and move down: 571 - 30 = 541 for the bar, 541 - 63
    // = 478 for the panel.
    QCOMPARE(control("Panel1")->geometry(), QRect(0, 478, 794, 63));
    QCOMPARE(control("StatusBar")->geometry(), QRect(0, 541, 794, 30));
    // The last status panel takes up the added width: 794 - 400 = 394.
    QTRY_COMPARE(control("StatusPanel2")->width(), 394);
    QCOMPARE(control("Panel2")->geometry(), QRect(192, 8, 568, 350));
    QTRY_COMPARE(control("Panel3")->geometry(), QRect(0, 0, 232, 350));
    QCOMPARE(control("Splitter1")->geometry(), QRect(232, 0, 15, 350));
    // The receive side gets all the added width: 568 - 247 = 321. The send side keeps its 232, so
    // the splitter does not move sideways.
    QCOMPARE(control("Panel6")->geometry(), QRect(247, 0, 321, 350));
    QTRY_COMPARE(hint->geometry(), QRect(0, debug->height() - 13, debug->width(), 13));
    for (int i = 0; i < fixed.size(); ++i)
        QCOMPARE(control(qPrintable(fixed[i]))->geometry(), before[i]);
}

void TestLayout::smallWindowHidesTheHintBehindTheControls()
{
    // The hint at the page's bottom meets "Kommando" once the window is low; it is clipped
    // by the controls, not drawn over the command field.
    auto *debug = control("TabSheet4");
    bringIntoView(debug);
    m_form->resize(400, 250);
    auto *hint = control("Label71");
    // bottom() is the last row inside the rectangle, so the hint still ends exactly at the page's
    // lower edge.
    QTRY_COMPARE(hint->geometry().bottom(), debug->height() - 1);
    // Both controls are children of the page, so their rectangles share one coordinate system and
    // can be intersected directly.
    const QRect overlap = hint->geometry() & control("GroupBox9")->geometry();
    // Without an overlap the centre below would be no meaningful point and the test would prove
    // nothing.
    QVERIFY(!overlap.isEmpty());
    // childAt() gives the visible child that lies on top at that point, which is what the user
    // sees there. It may be a control inside the group box, so the last check accepts descendants
    // as well.
    QWidget *shown = debug->childAt(overlap.center());
    QVERIFY(shown && shown != hint);
    QVERIFY(control("GroupBox9")->isAncestorOf(shown) || shown == control("GroupBox9"));
}

void TestLayout::splitterDrag_data()
{
    QTest::addColumn<QList<int>>("drags"); // each a press, a move by this much, a release
    QTest::addColumn<int>("lineAt"); // the line's place before the last release
    QTest::addColumn<int>("sendWidth"); // after the last release
    // The send side starts 232 wide, so the line stands at 232 + 50 = 282, and on release the
    // width follows it.
    QTest::newRow("a little to the right") << QList<int> { 50 } << 282 << 282;
    // The line stops at 30 however far the mouse goes, but a release there sets the width to 0. So
    // the two expected values differ.
    QTest::newRow("fully left collapses") << QList<int> { -1000 } << 30 << 0;
    // These two rows fix the limit: 232 - 202 = 30 still collapses, 232 - 201 = 31 is the smallest
    // width that stays.
    QTest::newRow("released at 30 collapses") << QList<int> { -202 } << 30 << 0;
    QTest::newRow("released at 31 stays") << QList<int> { -201 } << 31 << 31;
    // Of the 468 pixels, 15 go to the bar and 30 stay with the receive side, which leaves 423.
    QTest::newRow("fully right leaves 30 to the receive side")
        << QList<int> { 1000 } << 468 - 15 - 30 << 468 - 15 - 30;
    // After the first drag the send side is 0 wide, so the second one counts from 0 and ends at
    // 100.
    QTest::newRow("collapsed side is dragged out again") << QList<int> { -1000, 100 } << 100 << 100;
}

void TestLayout::splitterDrag()
{
    QFETCH(QList<int>, drags);
    QFETCH(int, lineAt);
    QFETCH(int, sendWidth);

    auto *bar = control<PaneSplitter>("Splitter1");
    auto *send = control("Panel3");
    auto *receive = control("Panel6");
    bringIntoView(bar);
    // The middle of the bar, which is 15 wide and 300 high. The point is relative to the bar, so
    // it still hits after an earlier drag has moved it.
    const QPoint grip(7, 150);
    for (int drag : drags) {
        const int widthBefore = send->width();
        QTest::mousePress(bar, Qt::LeftButton, {}, grip);
        // Goes half the way first, so the line has to follow more than one move event.
        QTest::mouseMove(bar, grip + QPoint(drag / 2, 0));
        QTest::mouseMove(bar, grip + QPoint(drag, 0));
        // Nothing moves until the button is released.
        QVERIFY(bar->dragLine() && bar->dragLine()->isVisible());
        QCOMPARE(send->width(), widthBefore);
        // Compares by value, not by position: within a row an earlier drag must not be equal to
        // the last one.
        if (drag == drags.last())
            QCOMPARE(bar->dragLine()->x(), lineAt);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, grip + QPoint(drag, 0));
    }
    QCOMPARE(bar->dragLine(), nullptr);
    QCOMPARE(send->width(), sendWidth);
    // The bar stands where the send side ends and the receive side fills the rest. For 282 that
    // gives x = 297 and a width of 468 - 282 - 15 = 171.
    QCOMPARE(bar->x(), sendWidth);
    QCOMPARE(receive->x(), sendWidth + 15);
    QCOMPARE(receive->width(), 468 - sendWidth - 15);
}

void TestLayout::splitterDragEndsWhenABoxBlocksTheWindow()
{
    auto *bar = control<PaneSplitter>("Splitter1");
    auto *send = control("Panel3");
    bringIntoView(bar);
    const QPoint grip(7, 150);
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    QTest::mouseMove(bar, grip + QPoint(-100, 0));
    QVERIFY(bar->dragLine() && bar->dragLine()->isVisible());
    // Kept because dragLine() returns null once the drag has ended, while the line itself still
    // has to be asked whether it is hidden. This relies on the bar hiding the line and not
    // deleting it.
    QWidget *line = bar->dragLine();

    // A box that opens while the button is held, as when the cable is pulled: the release goes
    // to the box's side of the modal window, never to the bar.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quorlin"), QStringLiteral("Error"),
        QMessageBox::Ok, m_form.get());
    box.setWindowModality(Qt::ApplicationModal);
    // show() returns at once; exec() would run its own event loop and hold up the test until
    // someone closed the box.
    box.show();
    QTRY_COMPARE(bar->dragLine(), nullptr);
    QVERIFY(!line->isVisible());
    // The width from before the press: the move by -100 must have no effect, since the drag ended
    // without a release.
    QCOMPARE(send->width(), 232);
    // The box is application-modal and would keep blocking input to the window, so it has to go
    // before the next drag.
    box.close();

    // The next drag starts afresh.
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    QTest::mouseMove(bar, grip + QPoint(50, 0));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grip + QPoint(50, 0));
    QCOMPARE(bar->dragLine(), nullptr);
    QCOMPARE(send->width(), 282);
}

void TestLayout::readOnlyInput_data()
{
    QTest::addColumn<bool>("editable");
    // A sample: the two definition fields, one value field of each kind, taken from different
    // pages, and both logs.
    for (const char *name :
        { "ED_EZ", "ED_LZ", "V_DDR_A", "V_IO_L", "V_ADC7", "Memo_TX", "Memo_RX" })
        QTest::newRow(name) << false;
    QTest::newRow("Edit_TX") << true;
}

void TestLayout::readOnlyInput()
{
    QFETCH(bool, editable);
    auto *widget = control(QTest::currentDataTag());
    QVERIFY(widget);
    bringIntoView(widget);
    widget->setFocus();
    auto *field = qobject_cast<QLineEdit *>(widget);
    auto *memo = qobject_cast<LogPane *>(widget);
    QVERIFY(field || memo);
    const QString before = field ? field->text() : QString();

    // The cursor goes to the end first, so that Backspace has a character to remove. In the
    // editable field "HELP" becomes "HEL" and then "HEL7F", which differs from the start; in a
    // read-only field nothing may change.
    QTest::keyClick(widget, Qt::Key_End);
    QTest::keyClick(widget, Qt::Key_Backspace);
    QTest::keyClicks(widget, QStringLiteral("7F"));
    QTest::keyClick(widget, Qt::Key_Return);

    if (memo) {
        // Nothing has been logged in a new window, so a single line here could only come from the
        // keys typed above.
        QCOMPARE(memo->lineCount(), 0);
        return;
    }
    QCOMPARE(field->text() != before, editable);
    QCOMPARE(field->isReadOnly(), !editable);
    // Read-only fields are told apart by their grey background, so the colour belongs to the
    // expected behaviour.
    if (!editable)
        QCOMPARE(field->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
}

void TestLayout::valueTextLevelWithItsLabel_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("label");
    QTest::newRow("ED_EZ") << "ED_EZ"
                           << "Label2";
    QTest::newRow("ED_LZ") << "ED_LZ"
                           << "Label18";
    // The label names come from PortPages: ddHex for the V_DDR_ fields and ioHex for the V_IO_
    // fields, here for the first and the last page.
    QTest::newRow("V_DDR_A") << "V_DDR_A"
                             << "Label11";
    QTest::newRow("V_IO_A") << "V_IO_A"
                            << "Label14";
    QTest::newRow("V_DDR_L") << "V_DDR_L"
                             << "Label20";
    QTest::newRow("V_IO_L") << "V_IO_L"
                            << "Label22";
}

void TestLayout::valueTextLevelWithItsLabel()
{
    QFETCH(QString, field);
    QFETCH(QString, label);
    auto *value = control<QLineEdit>(qPrintable(field));
    auto *hex = control<QLabel>(qPrintable(label));
    QVERIFY(value && hex);
    // Both y values below are relative to the parent, so they can be compared only if the two
    // controls share it.
    QCOMPARE(hex->parentWidget(), value->parentWidget());
    bringIntoView(value);
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(value->isVisible());
    // A field places its text line when it paints; a grab paints it at once, where the
    // window would wait for its frame. The cursor goes to the start of the text, where the
    // line begins.
    value->setCursorPosition(0);
    value->grab();

    // Both baselines in the parent's coordinates, each measured as the control draws its
    // text: the field on whole pixels, the label centred in its height, which may put it
    // half a pixel off the pixel grid.
    const QFontMetrics valueMetrics(value->font());
    const QFontMetricsF hexMetrics(hex->font());
    // The cursor rectangle is the public way to learn where the field has put its line of text.
    // Its top is the top of the line in the field's own coordinates, so adding the field's y and
    // the ascent gives the baseline.
    const QRect line = value->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const qreal valueBaseline = value->y() + line.top() + valueMetrics.ascent();
    const qreal hexBaseline
        = hex->y() + (hex->height() - hexMetrics.height()) / 2 + hexMetrics.ascent();
    // Half a pixel is allowed because centring the label can produce a fraction, while the field's
    // text stays on whole pixels.
    QVERIFY2(qAbs(valueBaseline - hexBaseline) <= 0.5,
        qPrintable(QStringLiteral("field text on %1, label text on %2")
                       .arg(valueBaseline)
                       .arg(hexBaseline)));
    // Left-aligned: the text starts just inside the frame.
    QVERIFY2(line.left() < 8, qPrintable(QString::number(line.left())));
}

void TestLayout::lampClickChangesNothing_data()
{
    QTest::addColumn<bool>("lit");
    for (const char *name : { "LED_Comport", "LED_TxD", "LED_RxD" }) {
        // The tag carries both the control's name and the state, since two rows with the same name
        // would be hard to tell apart in the log.
        QTest::newRow(qPrintable(QStringLiteral("%1 unlit").arg(name))) << false;
        QTest::newRow(qPrintable(QStringLiteral("%1 lit").arg(name))) << true;
    }
}

void TestLayout::lampClickChangesNothing()
{
    QFETCH(bool, lit);
    // Takes the part of the tag before the first space: "LED_TxD lit" gives "LED_TxD". The names
    // must therefore contain no spaces.
    const QString name = QString::fromLatin1(QTest::currentDataTag()).section(' ', 0, 0);
    auto *lamp = control<TLedCheck>(qPrintable(name));
    QVERIFY(lamp);
    // The program may change the lamp, the user may not. Both states are tried, because a click
    // that always switched the lamp off would go unnoticed on an unlit one.
    lamp->setChecked(lit);
    QTest::mouseClick(lamp, Qt::LeftButton, {}, QPoint(8, 9));
    QTest::mouseDClick(lamp, Qt::LeftButton, {}, QPoint(30, 9));
    QCOMPARE(lamp->isChecked(), lit);
}

void TestLayout::pageClickLeavesFocusOnTheTabBar_data()
{
    QTest::addColumn<QString>("pages");
    // The index of the tab, counted from 0: in PC_Main 1 is Digital-IO, 2 is ADC and 3 is Debug;
    // in PC_Dig_IO 1 is port B.
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("focusedFirst"); // clicked before the tab; empty: nothing
    QTest::newRow("ADC at start") << "PC_Main" << 2 << QString();
    QTest::newRow("ADC after the port list") << "PC_Main" << 2 << "CB_ComPort";
    QTest::newRow("ADC after a value field") << "PC_Main" << 2 << "ED_EZ";
    QTest::newRow("Digital-IO after the port list") << "PC_Main" << 1 << "CB_ComPort";
    QTest::newRow("Debug after the port list") << "PC_Main" << 3 << "CB_ComPort";
    QTest::newRow("port B after the value field of port A") << "PC_Dig_IO" << 1 << "V_DDR_A";
}

void TestLayout::pageClickLeavesFocusOnTheTabBar()
{
    QFETCH(QString, pages);
    QFETCH(int, page);
    QFETCH(QString, focusedFirst);
    m_form->activateWindow();
    // focusWidget() reports a widget of the active window only, so the checks below mean nothing
    // before the window is active.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    auto *tabs = control<QTabWidget>(qPrintable(pages));
    bringIntoView(tabs);
    if (!focusedFirst.isEmpty()) {
        auto *first = control(qPrintable(focusedFirst));
        bringIntoView(first);
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(5, first->height() / 2));
        // In an editable combo list the inner text field takes the focus and not the list itself,
        // so a focused descendant counts as well.
        QTRY_VERIFY(first->isAncestorOf(QApplication::focusWidget())
            || QApplication::focusWidget() == first);
    }

    QTabBar *bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());

    QCOMPARE(tabs->currentIndex(), page);
    // The focus must have left the control clicked before, which is now on a hidden page, and must
    // not have jumped to the first control of the new page.
    QWidget *focused = QApplication::focusWidget();
    QVERIFY2(focused == bar, qPrintable(focused ? focused->objectName() : QStringLiteral("none")));
}

void TestLayout::readOnlyFieldsTakeFocusByClickOnly()
{
    // Tab moves past them; a click still gives the focus, so their text can be selected
    // and copied.
    for (QLineEdit *field : m_form->findChildren<QLineEdit *>()) {
        if (!field->isReadOnly())
            continue;
        QCOMPARE(field->focusPolicy(), Qt::ClickFocus);
    }
    auto *field = control<QLineEdit>("V_ADC3");
    bringIntoView(field);
    // A double click selects the word under the mouse, so one gesture shows both that the field
    // takes the focus and that its text can be selected.
    QTest::mouseDClick(field, Qt::LeftButton, {}, QPoint(5, field->height() / 2));
    QVERIFY(field->hasFocus());
    QVERIFY(field->hasSelectedText());
}

void TestLayout::assistiveToolsNameWhatTheCaptionsName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessibleName");
    // The expected names repeat captions from control_data(): the titles of the group boxes around
    // the logs, and the texts of Label17 and Label15 beside the fields.
    QTest::newRow("send log") << QStringLiteral("Memo_TX") << QStringLiteral("Sende-Puffer");
    QTest::newRow("receive log") << QStringLiteral("Memo_RX") << QStringLiteral("Empfangs-Puffer");
    QTest::newRow("allowed characters")
        << QStringLiteral("ED_EZ") << QStringLiteral("Erlaubte Zeichen :");
    QTest::newRow("last character")
        << QStringLiteral("ED_LZ") << QStringLiteral("Letztes Zeichen :");
}

void TestLayout::assistiveToolsNameWhatTheCaptionsName()
{
    QFETCH(QString, name);
    QFETCH(QString, accessibleName);
    auto *widget = control(qPrintable(name));
    QVERIFY(widget);
    // Qt keeps the interface in its own cache and owns it, so the test must not delete it.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), accessibleName);
}

void TestLayout::assistiveToolsFindTheStatusBar()
{
    // The panels of a new form are empty, as statusPanelsEmptyAtCreation() checks, so their texts
    // are read only after the form reports that it has been activated.
    QTRY_VERIFY(m_form->activated());
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(m_form.get());
    QVERIFY(window);
    // A screen reader reads the status bar by its role, as one of the window's own parts.
    QAccessibleInterface *bar = nullptr;
    // Looks at the direct children only: a status bar buried deeper in the tree would not be
    // found, and the test would fail at the check after the loop.
    for (int index = 0; index < window->childCount(); ++index) {
        QAccessibleInterface *child = window->child(index);
        if (child && child->role() == QAccessible::StatusBar) {
            QVERIFY2(!bar, "two status bars");
            bar = child;
        }
    }
    QVERIFY(bar);
    // Ties the role to the real widget, so that no other control can pass by having the same role.
    QCOMPARE(bar->object(), m_form->StatusBar);
    QStringList texts;
    for (int index = 0; index < bar->childCount(); ++index) {
        // The size grip also lies in the status bar. Filtering by role leaves the texts, which
        // must then come in the same order as on the screen.
        if (bar->child(index)->role() == QAccessible::StaticText)
            texts.append(bar->child(index)->text(QAccessible::Name));
    }
    QCOMPARE(texts,
        QStringList({ m_form->StatusPanels[0]->text(), QLatin1String(TForm1::WebAddress),
            QLatin1String(TForm1::MailAddress) }));
}

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is declared in this source file and not in a header.
QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
