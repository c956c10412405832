// The window itself: its title, lamps, pages, hint panel, status bar and components, and how
// it follows its size. No handler is bound here.

#include "ui/Main_Form.h"

#include "controls/led_check.h"
#include "link/baud_rates.h"
#include "serial/com_port.h"
#include "timer/prec_timer.h"
#include "ui/layout_parts.h"
#include "ui/screen_fit.h"
#include "ui/start_entries.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QResizeEvent>
#include <QSizeGrip>
#include <QTabWidget>

#include <algorithm>
#include <array>

using namespace FormParts;
using namespace Quorlin;

namespace {

// The frame's place on the screen and the size of what it holds.
constexpr QPoint WindowPlace { 358, 213 };
constexpr QSize WindowSize { 694, 521 };
constexpr QRect MainPagesGeometry { 8, 64, 679, 361 };
constexpr int MainPagesRightGap = 7;
constexpr int MainPagesGapAboveHint = 3;
constexpr int HintPanelHeight = 63;
constexpr int StatusBarHeight = 30;
// The last status panel is at least this wide and reaches to the right end.
constexpr std::array<int, 3> StatusPanelWidths = { 200, 200, 50 };

// The window's status bar as assistive tools see it: a screen reader's key that reads the
// status bar looks for this role.
QAccessibleInterface *statusBarInterface(const QString &className, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || className != QLatin1String("QWidget"))
        return nullptr;
    auto *form = qobject_cast<TForm1 *>(widget->parentWidget());
    if (!form || form->StatusBar != widget)
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::StatusBar);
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
    resize(WindowSize);
    ScreenFit::keepOnScreen(this, WindowPlace);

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
    buildComSettingsPage();
    buildDigitalIoPage();
    buildAdcPage();
    buildDebugPage();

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

    [[maybe_unused]] static const bool statusBarKnown
        = (QAccessible::installFactory(statusBarInterface), true);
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
    ComPort->setBaudRate(BaudRates[StartEntry.baud]);
    Timer_Tx = precTimer(this, "Timer_Tx", 100, false, false);
    Timer_Rx = precTimer(this, "Timer_Rx", 100, false, false);
    Timer_ADC = precTimer(this, "Timer_ADC", StartAdcIntervalMs, true, true);
    Timer_IO = precTimer(this, "Timer_IO", StartIoIntervalMs, true, true);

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
