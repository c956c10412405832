// The window's life: the status line before and after the first activation, the activation
// steps running once however often the window is activated, and closing with the port open.

#include "support/form_fixture.h"
#include "ui/main_pages.h"
#include "ui/qt_translations.h"

#include "controls/combo_list.h"
#include "controls/led_check.h"
#include "controls/log_pane.h"
#include "serial/com_port.h"
#include "timer/prec_timer.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTranslator>

#include <memory>

using namespace Quorlin;

namespace {

// Counts the activations a window receives.
class ActivationCounter : public QObject
{
public:
    // The filter sees only events delivered after this point, so a window already activated when
    // the counter is made starts at zero.
    explicit ActivationCounter(QWidget *window) { window->installEventFilter(this); }
    int count() const { return m_count; }

protected:
    // Returning false passes the event on to the window. TForm1 runs its activation steps from its
    // own event(), so swallowing WindowActivate here would disable what the tests observe.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate)
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

// The texts come in panel order, port state first, so one comparison covers the whole status line.
QStringList panels(const TForm1 &form)
{
    QStringList texts;
    for (const QLabel *panel : form.StatusPanels)
        texts << panel->text();
    return texts;
}

// Tries the port through a second, independent component, so the answer comes from the system and
// not from the form's own record. The probe lasts only for this call.
bool portIsFree(const QString &comName)
{
    TComPortN probe;
    probe.setPort(comName);
    return probe.open();
}

// Whether Qt's translation for the locale's language is installed.
bool hasQtTranslation(const QLocale &locale)
{
    // Only the language counts, not the territory: German for any country looks for qtbase_de.qm.
    return QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath)
        + QStringLiteral("/qtbase_%1.qm").arg(QLocale::languageToCode(locale.language())));
}

// Qt's translations as a user of the locale gets them, until the guard goes.
[[nodiscard]] auto qtTranslationsFor(const QLocale &locale)
{
    // installQtTranslations is given the application but no locale, so the default locale has to
    // be changed before the call.
    const QLocale before;
    QLocale::setDefault(locale);
    installQtTranslations(*qApp);
    // The old locale is captured by value because the guard outlives this function. Deleting a
    // QTranslator also removes it from the application, so the next data row starts without the
    // texts of this one. Every translator that is a direct child of the application goes, whoever
    // installed it.
    return qScopeGuard([before] {
        QLocale::setDefault(before);
        qDeleteAll(qApp->findChildren<QTranslator *>(Qt::FindDirectChildrenOnly));
    });
}

} // namespace

// The activation flag belongs to one window and stays set once the steps have run, so a test of
// the first activation needs a TForm1 of its own.
class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    void firstActivationFillsTheStatusLineAndSendsNothing();
    void laterActivationsRunNoStep_data();
    void laterActivationsRunNoStep();
    void closingTheWindowClosesThePortWithoutAsking();
    void qtsOwnTextsFollowTheLocale_data();
    void qtsOwnTextsFollowTheLocale();
    void windowStaysLeftToRightInAnyLanguage_data();
    void windowStaysLeftToRightInAnyLanguage();
};

void tst_Startup::firstActivationFillsTheStatusLineAndSendsNothing()
{
    // The default port: whatever the start-up did to it would reach this device.
    PtyFixture pty(1);
    if (!pty.isValid())
        QSKIP(qPrintable(pty.error()));
    // Made before the form, so that it is already there for a box raised during construction.
    MessageBoxWatcher boxes;
    TForm1 form;
    // Construction alone runs no step: the panels are still empty, and FormActivate is what fills
    // them.
    QVERIFY(!form.activated());
    QCOMPARE(panels(form), QStringList({ QString(), QString(), QString() }));

    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Activation arrives as an event and may come later than the exposure, so it is waited for
    // before the start values are read.
    QTRY_VERIFY(form.activated());

    QCOMPARE(panels(form),
        QStringList({ QStringLiteral("Comport = closed"), QLatin1String(TForm1::WebAddress),
            QLatin1String(TForm1::MailAddress) }));
    QCOMPARE(form.PC_Main->currentIndex(), 0);
    QCOMPARE(form.PC_Dig_IO->currentIndex(), 0);
    QCOMPARE(form.CB_ComPort->currentText(), QStringLiteral("COM1"));
    QCOMPARE(form.CB_Baud->currentText(), QStringLiteral("115200 bd"));
    // FormActivate sets the list entry and the timer interval in separate calls, so each list is
    // checked together with its timer.
    QCOMPARE(form.CB_ADC_Speed->currentText(), QStringLiteral("50ms"));
    QCOMPARE(form.Timer_ADC->interval(), 50);
    QCOMPARE(form.CB_IO_Speed->currentText(), QStringLiteral("250ms"));
    QCOMPARE(form.Timer_IO->interval(), 250);
    // Past a tick of both polling timers.
    PtyFixture::processEventsFor(300);
    QVERIFY(!form.ComPort->connected());
    QVERIFY(!form.LED_Comport->isChecked());
    QCOMPARE(pty.readAvailable(), QByteArray());
    QCOMPARE(boxes.count(), 0);
}

void tst_Startup::laterActivationsRunNoStep_data()
{
    QTest::addColumn<QString>("how");
    // The text selects the branch in the test. One that is neither "other window" nor "minimise"
    // runs as the failure box case only in the last branch, while the port is made to fail only
    // for the exact text "failure box".
    QTest::newRow("another window was active") << "other window";
    QTest::newRow("minimised and restored") << "minimise";
    QTest::newRow("failure box dismissed") << "failure box";
}

void tst_Startup::laterActivationsRunNoStep()
{
    QFETCH(QString, how);
    FormFixture f(7);
    if (!f.isValid())
        QSKIP(qPrintable(f.pty().error()));
    const bool failing = how == QLatin1String("failure box");
    // With the master side gone the open fails, and that brings up the error box this row needs.
    if (failing)
        f.pty().closeMaster();
    MessageBoxWatcher boxes;
    TForm1 &form = f.form();
    ActivationCounter activations(&form);

    // The choices differ from the start values (1000 ms against 50, COM7 against COM1, 9600 bd
    // against 115200), so a second run of the steps would show in the checks at the end.
    FormFixture::clickTab(form.PC_Main, AdcPage);
    FormFixture::pickEntry(form.CB_ADC_Speed, 5);
    QCOMPARE(form.Timer_ADC->interval(), 1000);
    FormFixture::clickTab(form.PC_Main, 0);
    // Entries count from zero: entry 6 is COM7, the port of this fixture, and entry 1 is 9600 bd.
    FormFixture::pickEntry(form.CB_ComPort, 6);
    FormFixture::pickEntry(form.CB_Baud, 1);
    // In the failing row the error box runs its own event loop inside this click, so the click
    // returns only once the box has been answered.
    QTest::mouseClick(form.Btn_ComOpen, Qt::LeftButton);
    QCOMPARE(form.LED_Comport->isChecked(), !failing);
    // Kept for the end: with the port open, a second run of the steps would overwrite it with
    // "Comport = closed".
    const QString status = form.StatusPanels[0]->text();
    QCOMPARE(status,
        failing ? QStringLiteral("Comport = closed") : QStringLiteral("Comport = COM7 / 9600 bd"));

    if (how == QLatin1String("other window")) {
        QWidget other;
        other.show();
        other.activateWindow();
        // The form must really lose the activation first, or activating it again would produce no
        // new event.
        QTRY_VERIFY(other.isActiveWindow());
        QVERIFY(!form.isActiveWindow());
        form.activateWindow();
        QTRY_VERIFY(form.isActiveWindow());
        // Proves that another activation arrived; without one the checks below would pass without
        // testing anything. The exact number is left to the window system.
        QVERIFY(activations.count() >= 1);
    } else if (how == QLatin1String("minimise")) {
        form.showMinimized();
        QTRY_VERIFY(form.isMinimized());
        form.showNormal();
        form.activateWindow();
        QTRY_VERIFY(!form.isMinimized());
        QTRY_VERIFY(form.isActiveWindow());
    } else {
        QTRY_COMPARE(boxes.count(), 1);
        // The window system hands the focus back once the box has gone.
        form.activateWindow();
        QTRY_VERIFY(form.isActiveWindow());
        QVERIFY(activations.count() >= 1);
    }
    // Gives events still queued the time to do their work before the state is compared.
    PtyFixture::processEventsFor(50);

    QCOMPARE(form.CB_ComPort->currentText(), QStringLiteral("COM7"));
    QCOMPARE(form.CB_Baud->currentText(), QStringLiteral("9600 bd"));
    QCOMPARE(form.CB_ADC_Speed->currentText(), QStringLiteral("1s"));
    QCOMPARE(form.Timer_ADC->interval(), 1000);
    QCOMPARE(form.PC_Main->currentIndex(), 0);
    QCOMPARE(form.StatusPanels[0]->text(), status);
    QCOMPARE(form.LED_Comport->isChecked(), !failing);
    QCOMPARE(form.ComPort->connected(), !failing);
    QCOMPARE(boxes.count(), failing ? 1 : 0);
}

void tst_Startup::closingTheWindowClosesThePortWithoutAsking()
{
    auto f = std::make_unique<FormFixture>(3);
    if (!f->isValid())
        QSKIP(qPrintable(f->pty().error()));
    MessageBoxWatcher boxes;
    TForm1 &form = f->form();
    QVERIFY(f->openPort());
    // Leave traces a next run must not find: a logged line and a ticked enable box.
    FormFixture::clickTab(form.PC_Main, DebugPage);
    // The log takes a line only while this box is ticked, so it is ticked before the line is sent.
    QTest::mouseClick(form.CB_TX_en, Qt::LeftButton);
    QTest::mouseClick(form.Btn_Send, Qt::LeftButton);
    QCOMPARE(form.Memo_TX->lineCount(), 1);
    // Shows that the probe fails while the form holds the port, which gives the success after the
    // form is gone its meaning.
    QVERIFY(!portIsFree(QStringLiteral("COM3")));

    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    // The destructor of the form closes the port, so the form has to go before the port is probed.
    // The reference to it must not be used from here on.
    f->destroyForm();

    QVERIFY(portIsFree(QStringLiteral("COM3")));
    QCOMPARE(boxes.count(), 0);

    // A second window in the same process stands for the next run: it has to come up with the
    // start values, empty logs and unticked boxes.
    FormFixture next(4);
    TForm1 &fresh = next.form();
    QCOMPARE(fresh.CB_ComPort->currentText(), QStringLiteral("COM1"));
    QCOMPARE(fresh.CB_Baud->currentText(), QStringLiteral("115200 bd"));
    QCOMPARE(fresh.Memo_TX->lineCount(), 0);
    QCOMPARE(fresh.Memo_RX->lineCount(), 0);
    QVERIFY(!fresh.CB_TX_en->isChecked());
    QVERIFY(!fresh.CB_RX_en->isChecked());
}

void tst_Startup::qtsOwnTextsFollowTheLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("copy");
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "&Kopieren";
    // English and C expect the source text itself, which is what translate() returns when no
    // translation applies.
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "&Copy";
    QTest::newRow("C") << QLocale::c() << "&Copy";
}

void tst_Startup::qtsOwnTextsFollowTheLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, copy);
    // The German file serves as the sign that Qt's translations are installed at all, so the
    // English and C rows are skipped without it too.
    if (!hasQtTranslation(QLocale(QLocale::German)))
        QSKIP("Qt's translations are not installed");
    // The guard has to be held in a variable: dropped at once, it would restore the locale and
    // delete the translators before the comparison.
    const auto restore = qtTranslationsFor(locale);
    // The entry of a field's menu, as in the file dialog and the overwrite question.
    QCOMPARE(QCoreApplication::translate("QLineEdit", "&Copy"), copy);
}

void tst_Startup::windowStaysLeftToRightInAnyLanguage_data()
{
    QTest::addColumn<QLocale>("locale");
    // Both languages are written right to left, and Qt's translations carry a layout direction
    // that an application normally adopts when they are installed.
    QTest::newRow("Hebrew") << QLocale(QLocale::Hebrew, QLocale::Israel);
    QTest::newRow("Arabic") << QLocale(QLocale::Arabic, QLocale::Egypt);
}

void tst_Startup::windowStaysLeftToRightInAnyLanguage()
{
    QFETCH(QLocale, locale);
    if (!hasQtTranslation(locale))
        QSKIP("Qt's translation for the language is not installed");
    const auto restore = qtTranslationsFor(locale);
    // The German window is laid out left to right (its tabs, check boxes and bars as ever),
    // whatever language Qt's own dialogs speak.
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    // Built while the translation is installed, because a new widget takes its direction from the
    // application.
    TForm1 fresh;
    QVERIFY(fresh.isLeftToRight());
}

QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
