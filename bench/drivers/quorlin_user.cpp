/*
 * Drives a running program with X input, taking the places to click from a hidden copy of its main
 * form in this process. The constructor gives the copy the real window's size, so a point mapped
 * in the copy is the point to click in the program. A page change goes to both, since positions
 * are read from the copy's current layout. openHistory first rehearses the context menu and the
 * history window in the copy, then repeats the steps in the program with the places it found.
 */
#include "quorlin_user.h"

#include "program_under_test.h"
#include "xdo.h"

#include "controls/combo_list.h"
#include "ui/Main_Form.h"
#include "ui/main_pages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <limits>
#include <optional>

namespace {

const QString HistoryEntry = QStringLiteral("Verlauf anzeigen…");
const QString HistoryTitle = QStringLiteral("ADC-Verlauf");

// While it lives, every window the model opens (a menu, another window) stays off the screen.
class OffScreen : public QObject
{
public:
    OffScreen() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Polish comes before a window is first shown, early enough to keep it unmapped; Show
        // covers a window that was polished before this filter existed.
        if (event->type() == QEvent::Polish || event->type() == QEvent::Show) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && widget->isWindow())
                widget->setAttribute(Qt::WA_DontShowOnScreen);
        }
        return false;
    }
};

void settle(int ms = 50)
{
    QElapsedTimer clock;
    clock.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    while (clock.elapsed() < ms);
}

// A point of the box that none of its children covers, nearest its centre.
std::optional<QPoint> freeSpot(QWidget *box)
{
    std::optional<QPoint> best;
    int bestDistance = std::numeric_limits<int>::max();
    // Keeps the point off the border, with more room at the top for a group box's title. A box of
    // 200 by 100 is searched over x 4 to 195 and y 20 to 95, around the centre (99, 57).
    const QRect inner = box->rect().adjusted(4, 20, -4, -4);
    for (int y = inner.top(); y <= inner.bottom(); y += 2) {
        for (int x = inner.left(); x <= inner.right(); x += 2) {
            // childAt finds visible children only, so the place of a hidden one counts as free.
            if (box->childAt(x, y))
                continue;
            const int distance = (QPoint(x, y) - inner.center()).manhattanLength();
            if (distance < bestDistance) {
                bestDistance = distance;
                best = QPoint(x, y);
            }
        }
    }
    return best;
}

QString plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// In the model's history window: the control that sets the span, and what to type there.
struct SpanControl
{
    QWidget *widget = nullptr;
    QWidget *field = nullptr;
    QString typed;
    bool popupList = false;
};

SpanControl spanControl(QWidget *history, int seconds)
{
    // For 120 seconds these are "120 s", "120s" and "2 min". For 90 the division gives "1 min",
    // which the remainder test below rejects.
    const QStringList wanted = { QStringLiteral("%1 s").arg(seconds),
        QStringLiteral("%1s").arg(seconds), QStringLiteral("%1 min").arg(seconds / 60) };
    for (QComboBox *list : history->findChildren<QComboBox *>()) {
        for (int i = 0; i < list->count(); ++i) {
            const QString entry = list->itemText(i).trimmed();
            if (!wanted.contains(entry) || (seconds % 60 != 0 && entry.endsWith(u"min")))
                continue;
            // A widget without a field means that the span is already selected and needs no input.
            if (list->currentIndex() == i)
                return { list, nullptr, {}, false };
            if (list->isEditable())
                return { list, list->lineEdit(), entry, false };
            // A list that cannot be edited is opened by the click; the typed text then searches
            // its entries.
            return { list, list, entry, true };
        }
    }
    for (QSpinBox *box : history->findChildren<QSpinBox *>()) {
        if (box->minimum() <= seconds && box->maximum() >= seconds)
            return { box, box, QString::number(seconds), false };
    }
    return {};
}

} // namespace

QuorlinUser::QuorlinUser(ProgramUnderTest &program)
    : m_program(program)
    , m_model(std::make_unique<TForm1>())
{
    m_model->setAttribute(Qt::WA_DontShowOnScreen);
    const QRect real = Xdo::geometry(program.window());
    if (real.isValid())
        m_model->resize(real.size());
    m_model->show();
    settle();
}

QuorlinUser::~QuorlinUser() = default;

QPoint QuorlinUser::inWindow(QWidget *control) const
{
    return control->mapTo(control->window(), control->rect().center());
}

bool QuorlinUser::openPort(const QString &device)
{
    // The click goes to the program alone; the model's own button is not pressed.
    click(m_model->Btn_ComOpen);
    return m_program.waitHoldsOpen(device, 3000);
}

void QuorlinUser::showPage(int page)
{
    QTabBar *tabs = m_model->PC_Main->tabBar();
    Xdo::click(m_program.window(), tabs->mapTo(m_model.get(), tabs->tabRect(page).center()));
    // The model follows, so that controls on the new page have their places when click asks for
    // them.
    m_model->PC_Main->setCurrentIndex(page);
    settle();
}

void QuorlinUser::click(QWidget *control)
{
    Xdo::click(m_program.window(), inWindow(control));
}

void QuorlinUser::type(ComboList *list, const QString &text)
{
    // The key calls name no window: the click has to put the focus into the field first.
    click(list->lineEdit() ? static_cast<QWidget *>(list->lineEdit()) : list);
    Xdo::key(QStringLiteral("ctrl+a"));
    Xdo::type(text);
}

unsigned long QuorlinUser::openHistory(QSize size, int spanSeconds, QString *why, bool *spanSet)
{
    *spanSet = false;
    auto *box = m_model->findChild<QGroupBox *>(QStringLiteral("GroupBox39"));
    const std::optional<QPoint> spot = box ? freeSpot(box) : std::nullopt;
    if (!spot) {
        *why = QStringLiteral("no free spot on the group box GroupBox39");
        return 0;
    }
    // The model's own menu tells where the entry is and opens the model's window, which tells
    // where its span is set.
    OffScreen offScreen;
    QRect entry;
    QSize menuSize;
    // Queued before the menu is opened. If the menu runs its own event loop, sendEvent below
    // returns only after it closes, and this timer is what reaches it; otherwise settle runs it.
    QTimer::singleShot(0, m_model.get(), [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            if (plain(action->text()) == HistoryEntry) {
                entry = menu->actionGeometry(action);
                menuSize = menu->size();
            }
        }
        // Without the entry nothing would be clicked, so the menu is closed here to let a waiting
        // event loop end.
        if (entry.isNull()) {
            menu->close();
            return;
        }
        const QPointF at = entry.center();
        for (QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
            QMouseEvent event(type, at, menu->mapToGlobal(at), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
            QCoreApplication::sendEvent(menu, &event);
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, *spot, box->mapToGlobal(*spot));
    QCoreApplication::sendEvent(box, &event);
    settle(100);
    if (entry.isNull()) {
        *why
            = QStringLiteral("no entry \"%1\" in the context menu of GroupBox39").arg(HistoryEntry);
        return 0;
    }
    QWidget *modelHistory = nullptr;
    for (int n = 0; n < 20 && !modelHistory; ++n) {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QLatin1String("AdcHistory") && top->isVisible())
                modelHistory = top;
        }
        settle();
    }
    if (!modelHistory) {
        *why = QStringLiteral("\"%1\" opened no window AdcHistory").arg(HistoryEntry);
        return 0;
    }
    // The model's window takes the size the real one gets later, so that spanAt holds for both.
    modelHistory->resize(size);
    settle();
    const SpanControl span = spanControl(modelHistory, spanSeconds);
    // What is needed from the widgets is read before the window closes, as closing may delete
    // them. Afterwards only the copied values are used.
    const QPoint spanAt = span.field ? inWindow(span.field) : QPoint();
    const bool spanAlready = span.widget && !span.field;
    const bool spanReturn = span.popupList || qobject_cast<QSpinBox *>(span.widget);
    modelHistory->close();

    // The same steps in the program.
    const unsigned long main = m_program.window();
    Xdo::click(main, box->mapTo(m_model.get(), *spot), 3);
    QRect popup;
    for (unsigned long window : Xdo::windowsOf(pid_t(m_program.pid()))) {
        const QRect place = Xdo::geometry(window);
        // The popup is recognised by having the same size as the model's menu.
        if (window != main && place.size() == menuSize)
            popup = place;
    }
    if (popup.isNull()) {
        *why = QStringLiteral("the context menu of GroupBox39 did not open");
        return 0;
    }
    // The entry's place is relative to the menu: a popup at (300, 200) and an entry centred at
    // (60, 35) give the screen point (360, 235).
    Xdo::clickScreen(popup.topLeft() + entry.center());
    unsigned long history = 0;
    for (int n = 0; n < 30 && !history; ++n) {
        const std::vector<unsigned long> found
            = Xdo::windowsOf(pid_t(m_program.pid()), HistoryTitle);
        if (!found.empty())
            history = found.front();
        else
            QThread::msleep(100);
    }
    if (!history) {
        *why = QStringLiteral("no window \"%1\" opened").arg(HistoryTitle);
        return 0;
    }
    // Beside the main window where the screen has room, else below it.
    const QRect mainPlace = Xdo::geometry(main);
    const QSize screen = Xdo::screenSize();
    // right() is the last pixel inside, so adding 9 leaves a gap of 8. With the main window ending
    // at 999, a history window 900 wide starts at 1008 and fits a screen of 1920; one 950 wide
    // goes below.
    QPoint place(mainPlace.right() + 9, mainPlace.top());
    if (place.x() + size.width() > screen.width())
        place = QPoint(mainPlace.left(), mainPlace.bottom() + 9);
    Xdo::resize(history, size);
    Xdo::move(history, place);
    QThread::msleep(300);
    if (spanAlready) {
        *spanSet = true;
    } else if (!spanAt.isNull()) {
        // Typing needs the focus in this window. In an opened list the text is a search and
        // nothing is selected first; Return then confirms the entry, as it does a spin box's
        // number.
        Xdo::focus(history);
        Xdo::click(history, spanAt);
        if (!span.popupList)
            Xdo::key(QStringLiteral("ctrl+a"));
        Xdo::type(span.typed);
        if (spanReturn)
            Xdo::key(QStringLiteral("Return"));
        *spanSet = true;
    }
    return history;
}

bool openAsUser(ProgramUnderTest &program, const QString &device, bool receiveLog)
{
    if (!program.isQuorlin())
        return program.openPeerPort(device);
    QuorlinUser user(program);
    if (!user.openPort(device))
        return false;
    if (receiveLog) {
        // The page has to be shown first, because the box's place is read from the model's current
        // layout.
        user.showPage(Quorlin::DebugPage);
        user.click(user.model().CB_RX_en);
    }
    return true;
}
