/*
 * Drives the program's main window with simulated mouse and keyboard input while a pseudo-terminal
 * stands in for the serial device. Clicks go in through QTest, and whatever the program then sends
 * is drained from the pseudo-terminal into m_unread, which written() and writtenLines() share.
 * Modal message boxes run their own event loop and would block a test, so a 10 ms timer finds
 * them, records them and accepts them from within that loop.
 */
#include "support/form_fixture.h"
#include "support/typing.h"

#include "controls/combo_list.h"
#include "controls/led_check.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <utility>

MessageBoxWatcher::MessageBoxWatcher(QObject *parent)
    : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxWatcher::poll);
    m_timer.start(10);
}

void MessageBoxWatcher::poll()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    const QList<QAbstractButton *> buttons = box->buttons();
    const bool icons = std::any_of(buttons.cbegin(), buttons.cend(),
        [](const QAbstractButton *button) { return !button->icon().isNull(); });
    // Recorded before the action runs, so the action already finds this box in boxes().
    m_boxes.append(
        { box->windowTitle(), box->text(), box->informativeText(), int(buttons.size()), icons });
    // The exchange empties m_whileOpen before the call, so an action may itself register one for a
    // later box.
    if (const std::function<void()> action = std::exchange(m_whileOpen, {}))
        action();
    box->accept();
}

FormFixture::FormFixture(int comNumber)
    : m_pty(comNumber)
    , m_form(std::make_unique<TForm1>())
{
    m_form->show();
    m_form->activateWindow();
    if (!QTest::qWaitForWindowExposed(m_form.get()))
        qWarning("main window not exposed");
    // A failed wait warns and lets the test go on.
    if (!QTest::qWaitFor([this] { return m_form->activated(); }, 2000))
        qWarning("main window not activated");
}

FormFixture::~FormFixture() = default;

bool FormFixture::openPort(int baudEntry)
{
    const QString name = m_pty.comName();
    m_form->CB_ComPort->setItemIndex(m_form->CB_ComPort->findText(name));
    m_form->CB_Baud->setItemIndex(baudEntry);
    QTest::mouseClick(m_form->Btn_ComOpen, Qt::LeftButton);
    // The lamp is read straight after the click, so an opening that completed later would count as
    // failed.
    return m_form->LED_Comport->isChecked();
}

void FormFixture::clickTab(QTabWidget *tabs, int index)
{
    QTabBar *bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

void FormFixture::pickEntry(QComboBox *list, int index)
{
    list->showPopup();
    QAbstractItemView *popup = list->view();
    if (!QTest::qWaitFor([popup] { return popup->isVisible(); }, 2000))
        qWarning("drop-down of %s not shown", qPrintable(list->objectName()));
    const QModelIndex entry = popup->model()->index(index, 0);
    // Scrolling comes before visualRect(), whose result is in viewport coordinates and depends on
    // the scroll position.
    popup->scrollTo(entry);
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, popup->visualRect(entry).center());
    if (!QTest::qWaitFor([popup] { return !popup->isVisible(); }, 2000))
        qWarning("drop-down of %s not closed", qPrintable(list->objectName()));
}

void FormFixture::typeInto(QComboBox *list, const QString &text)
{
    selectAllAndType(list->lineEdit(), text);
}

QByteArray FormFixture::written(int waitMs)
{
    PtyFixture::processEventsFor(waitMs);
    m_unread += m_pty.readAvailable();
    QByteArray all;
    // The swap leaves m_unread empty, so bytes handed out here do not come back in a later call.
    all.swap(m_unread);
    return all;
}

QList<QByteArray> FormFixture::writtenLines(int lines, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_unread.count('\r') < lines && !deadline.hasExpired()) {
        PtyFixture::processEventsFor(10);
        m_unread += m_pty.readAvailable();
    }
    QList<QByteArray> result;
    qsizetype cr;
    while (int(result.size()) < lines && (cr = m_unread.indexOf('\r')) >= 0) {
        result.append(m_unread.left(cr));
        m_unread.remove(0, cr + 1);
    }
    return result;
}
