// The port list's tooltips in the window: each entry says its device when the list opens,
// a device that appears meanwhile shows at the next opening, and the entries themselves and
// the warning beside them stay as they are.

#include "support/form_fixture.h"
#include "support/require_pty.h"

#include "controls/combo_list.h"
#include "ui/port_tips.h"

#include <QAbstractItemView>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>

#include <memory>

namespace {

QString tipOf(const ComboList *list, int entry)
{
    return list->itemData(entry, Qt::ToolTipRole).toString();
}

// Opens the drop-down as a click on it does, and closes it again.
void openList(ComboList *list)
{
    list->showPopup();
    QTRY_VERIFY(list->view()->isVisible());
    list->hidePopup();
}

} // namespace

class tst_PortTips : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyEntrySaysItsDevice();
    void deviceLinkedMeanwhileShowsAtTheNextOpening();
    void linkTargetIsShownAsPlainText();

private:
    std::unique_ptr<FormFixture> m_fixture;
};

void tst_PortTips::init()
{
    m_fixture = std::make_unique<FormFixture>(3);
    REQUIRE_PTY(m_fixture->pty());
}

void tst_PortTips::cleanup()
{
    m_fixture.reset();
}

void tst_PortTips::everyEntrySaysItsDevice()
{
    TForm1 &form = m_fixture->form();
    ComboList *list = form.CB_ComPort;

    openList(list);

    QCOMPARE(list->count(), 20);
    for (int entry = 0; entry < 20; ++entry) {
        const QString name = QStringLiteral("COM%1").arg(entry + 1);
        QCOMPARE(list->itemText(entry), name);
        QVERIFY2(tipOf(list, entry).startsWith(name + QLatin1String(": /")),
            qPrintable(tipOf(list, entry)));
    }
    QCOMPARE(tipOf(list, 2),
        QStringLiteral("COM3: %1 → %2, vorhanden")
            .arg(m_fixture->pty().linkPath(), m_fixture->pty().slavePath()));
    QVERIFY(tipOf(list, 11).startsWith(QLatin1String("COM12: /dev/ttyUSB7, ")));
    QCOMPARE(form.findChild<QLabel *>(QStringLiteral("Label7"))->text(),
        QStringLiteral("Vorsicht...kein check ob Port frei oder vorhanden"));
    QCOMPARE(list->currentText(), QStringLiteral("COM1"));
}

void tst_PortTips::deviceLinkedMeanwhileShowsAtTheNextOpening()
{
    ComboList *list = m_fixture->form().CB_ComPort;
    openList(list);
    const QString before = tipOf(list, 5);

    QVERIFY(m_fixture->pty().addLink(6));
    QCOMPARE(tipOf(list, 5), before);
    openList(list);

    QCOMPARE(tipOf(list, 5),
        QStringLiteral("COM6: %1 → %2, vorhanden")
            .arg(PtyFixture::linkPath(6), m_fixture->pty().slavePath()));
}

void tst_PortTips::linkTargetIsShownAsPlainText()
{
    ComboList *list = m_fixture->form().CB_ComPort;
    const QString link = PtyFixture::linkPath(9);
    QFile::remove(link);
    const auto removeLink = qScopeGuard([&] { QFile::remove(link); });
    QVERIFY(QFile::link(QStringLiteral("/dev/<b>bold</b>"), link));

    openList(list);

    const QString tip = tipOf(list, 8);
    // Markup in a link's target is the text it is: escaped, never a bold word.
    QVERIFY2(!tip.contains(QLatin1String("<b>")), qPrintable(tip));
    QVERIFY2(tip.contains(QLatin1String("&lt;b&gt;bold&lt;/b&gt;")), qPrintable(tip));
}

QTEST_MAIN(tst_PortTips)
#include "tst_port_tips.moc"
