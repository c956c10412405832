// Port names typed into the port list: what is typed never reaches the serial layer as a
// name or a path; only the list entry it ends up selecting is opened.

#include "support/form_fixture.h"

#include "serial/com_port.h"
#include "controls/combo_list.h"
#include "controls/led_check.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Types into a field key by key; a line feed is the Return key.
void type(QLineEdit *field, const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(field, Qt::Key_Return);
        else
            QTest::keyClicks(field, QString(c));
    }
}

} // namespace

class tst_PortNames : public QObject
{
    Q_OBJECT

private slots:
    void typedNameOpensOnlyAnEntry_data();
    void typedNameOpensOnlyAnEntry();
};

void tst_PortNames::typedNameOpensOnlyAnEntry_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("opened");
    // The window's device is linked as COM1: a typed name that slipped through to it, or to
    // a path built from it, would open.
    QTest::newRow("number beyond the list") << "COM21" << QString();
    QTest::newRow("relative path") << "../COM1" << QString();
    QTest::newRow("device path") << "/dev/ttyS0" << QString();
    QTest::newRow("entry followed by a path") << "COM1/../../etc/passwd" << QString();
    QTest::newRow("lower case") << "com1" << QString();
    // Return picks the entry itself, whose name is the list's, not the typed one.
    QTest::newRow("Return after the entry picks it") << "COM1\n"
                                                     << "COM1";
}

void tst_PortNames::typedNameOpensOnlyAnEntry()
{
    QFETCH(QString, typed);
    QFETCH(QString, opened);
    FormFixture f(1);
    if (!f.isValid())
        QSKIP(qPrintable(f.pty().error()));
    MessageBoxWatcher boxes;
    TForm1 &form = f.form();
    QLineEdit *field = form.CB_ComPort->lineEdit();
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    type(field, typed);

    QTest::mouseClick(form.Btn_ComOpen, Qt::LeftButton);

    if (opened.isEmpty()) {
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.boxes().first().text,
            QStringLiteral("Error : Port konnte nicht geöffnet werden"));
        QVERIFY(!form.LED_Comport->isChecked());
        QVERIFY(!form.ComPort->connected());
        QCOMPARE(form.StatusPanels[0]->text(), QStringLiteral("Comport = closed"));
    } else {
        QVERIFY(form.LED_Comport->isChecked());
        QCOMPARE(form.ComPort->port(), opened);
        QCOMPARE(
            form.StatusPanels[0]->text(), QStringLiteral("Comport = %1 / 115200 bd").arg(opened));
        QCOMPARE(boxes.count(), 0);
    }
}

QTEST_MAIN(tst_PortNames)
#include "tst_port_names.moc"
