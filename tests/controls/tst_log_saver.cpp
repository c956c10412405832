#include "controls/log_model.h"
#include "controls/log_saver.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>
#include <unistd.h>
#include <utility>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the file must hold: every line as stored, each ended by a line feed.
QByteArray expectedFile(const QList<QByteArray> &lines)
{
    QByteArray all;
    for (const QByteArray &line : lines)
        all += line + '\n';
    return all;
}

QList<QByteArray> adcLines(int count)
{
    QList<QByteArray> lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines.append(QByteArray("RD_ADC") + char('0' + i % 8) + '='
            + QByteArray::number(i % 1024, 16).toUpper().rightJustified(3, '0'));
    return lines;
}

} // namespace

// Saving a log's lines: the file holds exactly the lines with line feeds, or, when the save
// fails or is cancelled, no file of that name is left and an older one is kept.
class tst_LogSaver : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileHoldsTheLinesWithLineFeeds_data();
    void fileHoldsTheLinesWithLineFeeds();
    void failedSaveLeavesNoFileAndSaysWhy_data();
    void failedSaveLeavesNoFileAndSaysWhy();
    void cancelledSaveLeavesNoFile();
    void storeGoesOnWhileASaveRuns();
    void oneSaveAtATime();

private:
    // Saves the model's lines to path and waits for the outcome.
    QList<QVariantList> save(const QString &path);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LogModel> m_model;
    std::unique_ptr<LogSaver> m_saver;
};

void tst_LogSaver::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_model = std::make_unique<LogModel>();
    m_saver = std::make_unique<LogSaver>();
}

void tst_LogSaver::cleanup()
{
    m_saver.reset();
    m_model.reset();
    // A test may have taken the folder's write permission away.
    QFile::setPermissions(
        m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_dir.reset();
}

QList<QVariantList> tst_LogSaver::save(const QString &path)
{
    QSignalSpy finished(m_saver.get(), &LogSaver::finished);
    if (!m_saver->start(m_model->snapshot(), path))
        return {};
    m_saver->waitForFinished();
    return finished;
}

void tst_LogSaver::fileHoldsTheLinesWithLineFeeds_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::newRow("empty log") << QList<QByteArray>();
    QTest::newRow("one empty line") << QList<QByteArray> { "" };
    QTest::newRow("answer lines") << QList<QByteArray> { "RD_ADC3=1FF", "RD_DDRB=3F", "HELP" };
    QTest::newRow("non-ASCII text as stored")
        << QList<QByteArray> { QStringLiteral("Grüße").toUtf8(),
               QStringLiteral("µs ± 5 €").toUtf8(), QStringLiteral("日本").toUtf8(), "" };
    QTest::newRow("blanks and carriage returns kept")
        << QList<QByteArray> { " HELP ", "a\tb", "x\ry" };
    // Longer than a block of the writer, and longer than a chunk of the store.
    QTest::newRow("lines longer than a block")
        << QList<QByteArray> { QByteArray(3 << 20, 'x'), "", QByteArray(1 << 20, 'y') };
    QTest::newRow("a million lines") << adcLines(1000000);
}

void tst_LogSaver::fileHoldsTheLinesWithLineFeeds()
{
    QFETCH(QList<QByteArray>, lines);
    for (const QByteArray &line : lines)
        m_model->append(line);
    const QString path = m_dir->filePath(QStringLiteral("log.txt"));

    const QList<QVariantList> finished = save(path);

    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).value<LogSaver::Outcome>(), LogSaver::Outcome::Saved);
    QCOMPARE(finished.first().at(1).toString(), QString());
    const QByteArray written = readAll(path);
    QCOMPARE(written.size(), expectedFile(lines).size());
    QVERIFY(written == expectedFile(lines));
    // Nothing else was left in the folder.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList { "log.txt" });
}

void tst_LogSaver::failedSaveLeavesNoFileAndSaysWhy_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<QString>("says");
    QTest::newRow("folder without write permission")
        << "read-only folder" << 300000 << "kann nicht angelegt werden";
    QTest::newRow("folder that does not exist")
        << "no folder" << 300000 << "kann nicht angelegt werden";
    QTest::newRow("name of a folder") << "folder" << 300000 << "kann nicht angelegt werden";
    // The disk fills: within a large write, or while the last lines still wait in the file's
    // buffer, which the commit alone would not notice.
    QTest::newRow("write fails halfway, an older file is kept")
        << "file size limit" << 300000 << "Beim Schreiben";
    QTest::newRow("small log, the last write fails")
        << "file size limit" << 1000 << "Beim Schreiben";
}

void tst_LogSaver::failedSaveLeavesNoFileAndSaysWhy()
{
    QFETCH(QString, how);
    QFETCH(int, lineCount);
    QFETCH(QString, says);
    for (const QByteArray &line : adcLines(lineCount))
        m_model->append(line);
    QDir dir(m_dir->path());
    QString path = dir.filePath(QStringLiteral("log.txt"));
    const QByteArray older = "an older file\n";
    std::unique_ptr<FileSizeLimit> limit;

    if (how == QLatin1String("read-only folder")) {
        if (geteuid() == 0)
            QSKIP("root writes into any folder, whatever its permissions");
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else if (how == QLatin1String("no folder")) {
        path = dir.filePath(QStringLiteral("missing/log.txt"));
    } else if (how == QLatin1String("folder")) {
        QVERIFY(dir.mkdir(QStringLiteral("log.txt")));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(older), older.size());
        file.close();
        // Well below the lines: 3.5 MB, or 12 KB.
        limit = std::make_unique<FileSizeLimit>(4 * 1024);
        QVERIFY(limit->isSet());
    }
    const QStringList before = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const QList<QVariantList> finished = save(path);
    limit.reset();

    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).value<LogSaver::Outcome>(), LogSaver::Outcome::Failed);
    const QString error = finished.first().at(1).toString();
    QVERIFY2(error.contains(says), qPrintable(error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    // The system's own reason follows the German sentence.
    QVERIFY2(!error.section(QLatin1Char('\n'), 1).trimmed().isEmpty(), qPrintable(error));
    // No temporary file is left beside the target, and an older file is as it was.
    QCOMPARE(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    if (how == QLatin1String("file size limit")) {
        QCOMPARE(readAll(path), older);
        QCOMPARE(error.section(QLatin1Char('\n'), 1), qt_error_string(EFBIG));
    } else if (how != QLatin1String("folder")) {
        QVERIFY(!QFile::exists(path));
    }
}

void tst_LogSaver::cancelledSaveLeavesNoFile()
{
    const QList<QByteArray> lines = adcLines(300000);
    for (const QByteArray &line : lines)
        m_model->append(line);
    const QString path = m_dir->filePath(QStringLiteral("log.txt"));
    // Cancelled while the first block is being handed on: blocks remain to be written.
    const QMetaObject::Connection cancelling = connect(
        m_saver.get(), &LogSaver::progressed, m_saver.get(), [this] { m_saver->cancel(); },
        Qt::DirectConnection);

    const QList<QVariantList> finished = save(path);

    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).value<LogSaver::Outcome>(), LogSaver::Outcome::Cancelled);
    QCOMPARE(finished.first().at(1).toString(), QString());
    QVERIFY(QDir(m_dir->path()).isEmpty());

    // The next save is not cancelled by the last one's cancel.
    disconnect(cancelling);
    const QList<QVariantList> again = save(path);
    QCOMPARE(again.size(), 1);
    QCOMPARE(again.first().at(0).value<LogSaver::Outcome>(), LogSaver::Outcome::Saved);
    QVERIFY(readAll(path) == expectedFile(lines));
}

void tst_LogSaver::storeGoesOnWhileASaveRuns()
{
    const QList<QByteArray> lines = adcLines(200000);
    for (const QByteArray &line : lines)
        m_model->append(line);
    const QString path = m_dir->filePath(QStringLiteral("log.txt"));
    // The worker waits after its first block until the store has changed behind it.
    QSemaphore inSave;
    QSemaphore storeChanged;
    bool first = true;
    connect(
        m_saver.get(), &LogSaver::progressed, m_saver.get(),
        [&] {
            if (!std::exchange(first, false))
                return;
            inSave.release();
            storeChanged.acquire();
        },
        Qt::DirectConnection);
    QSignalSpy finished(m_saver.get(), &LogSaver::finished);
    QVERIFY(m_saver->start(m_model->snapshot(), path));
    // A bound against a hang only: the worker gets there at once.
    QVERIFY(inSave.tryAcquire(1, 60000));

    QVERIFY(m_saver->isRunning());
    for (int i = 0; i < 50000; ++i)
        m_model->append("RD_PORTA=01");
    m_model->clear();
    m_model->append("after the clear");
    storeChanged.release();
    m_saver->waitForFinished();

    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).value<LogSaver::Outcome>(), LogSaver::Outcome::Saved);
    QVERIFY(readAll(path) == expectedFile(lines));
    QCOMPARE(m_model->lineCount(), 1);
}

void tst_LogSaver::oneSaveAtATime()
{
    m_model->append("RD_ADC3=1FF");
    QSemaphore inSave;
    QSemaphore release;
    connect(
        m_saver.get(), &LogSaver::progressed, m_saver.get(),
        [&] {
            inSave.release();
            release.acquire();
        },
        Qt::DirectConnection);
    QSignalSpy finished(m_saver.get(), &LogSaver::finished);
    const QString first = m_dir->filePath(QStringLiteral("first.txt"));
    const QString second = m_dir->filePath(QStringLiteral("second.txt"));
    QVERIFY(m_saver->start(m_model->snapshot(), first));
    QVERIFY(inSave.tryAcquire(1, 60000));

    QVERIFY(!m_saver->start(m_model->snapshot(), second));
    release.release();
    m_saver->waitForFinished();
    // The event the worker sent when it ended finds its save handed on already.
    QCoreApplication::processEvents();

    QCOMPARE(finished.size(), 1);
    QVERIFY(QFile::exists(first));
    QVERIFY(!QFile::exists(second));
    QVERIFY(!m_saver->isRunning());
}

QTEST_MAIN(tst_LogSaver)
#include "tst_log_saver.moc"
