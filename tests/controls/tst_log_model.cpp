#include "controls/log_model.h"

#include <QSignalSpy>
#include <QTest>

// The store behind a log pane: every line read back as stored, across the chunks its text is
// kept in, in a snapshot as well, at a few bytes a line beyond its text.
class tst_LogModel : public QObject
{
    Q_OBJECT

private slots:
    void linesReadBackAcrossChunks_data();
    void linesReadBackAcrossChunks();
    void shortLinesCostLittle();
    void publishShowsNewLinesInOneInsertion();
};

void tst_LogModel::linesReadBackAcrossChunks_data()
{
    QTest::addColumn<QList<qsizetype>>("lengths");
    using L = QList<qsizetype>;
    QTest::newRow("empty lines") << L { 0, 0, 3, 0 };
    // A chunk holds 1 MiB: lines that fill one exactly, one that overflows it into the next,
    // and a line longer than a chunk, which gets a chunk of its own.
    QTest::newRow("a chunk filled exactly") << L { 1 << 19, 1 << 19, 5, 7 };
    QTest::newRow("a line that does not fit starts the next chunk") << L { (1 << 20) - 3, 4, 2 };
    QTest::newRow("a line longer than a chunk") << L { 10, (1 << 20) + 17, 10, 0, 1 };
    QTest::newRow("thousands over two blocks of ends") << L(40000, 30);
}

void tst_LogModel::linesReadBackAcrossChunks()
{
    QFETCH(QList<qsizetype>, lengths);
    LogModel model;
    QList<QByteArray> lines;
    for (qsizetype i = 0; i < lengths.size(); ++i) {
        QByteArray line(lengths[i], char('a' + i % 26));
        if (!line.isEmpty())
            line[0] = char('0' + i % 10);
        lines.append(line);
        model.append(line);
    }
    const LogLines snapshot = model.snapshot();
    QCOMPARE(model.lineCount(), lines.size());
    QCOMPARE(snapshot.count(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QCOMPARE(model.lineUtf8(i).toByteArray(), lines[i]);
        QCOMPARE(snapshot.utf8(i).toByteArray(), lines[i]);
    }
    QCOMPARE(model.lineUtf8(lines.size()).size(), 0);
    // The snapshot keeps its lines when the store is cleared and takes new ones.
    model.clear();
    model.append("new");
    QCOMPARE(snapshot.utf8(0).toByteArray(), lines[0]);
    QCOMPARE(model.lineUtf8(0).toByteArray(), QByteArray("new"));
}

void tst_LogModel::shortLinesCostLittle()
{
    LogModel model;
    constexpr qsizetype Lines = 1'000'000;
    for (qsizetype i = 0; i < Lines; ++i)
        model.append("A");
    // One byte of text and four of offset, and the chunk and blocks partly filled.
    QVERIFY2(model.storageBytes() < Lines * 6, qPrintable(QString::number(model.storageBytes())));
    // And all of that is counted.
    QVERIFY2(model.storageBytes() >= Lines * 5, qPrintable(QString::number(model.storageBytes())));
    QCOMPARE(model.lineUtf8(Lines - 1).toByteArray(), QByteArray("A"));
}

void tst_LogModel::publishShowsNewLinesInOneInsertion()
{
    LogModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QVERIFY(inserted.isValid());
    QVERIFY(!model.publish());
    for (const char *line : { "OK", "RD_ADC0=1FF", "RD_ADC1=000" })
        model.append(line);
    QCOMPARE(model.rowCount(), 0);

    QVERIFY(model.publish());
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(0).at(2).toInt(), 2);
    QCOMPARE(model.data(model.index(1)).toString(), QStringLiteral("RD_ADC0=1FF"));
    // Nothing new: nothing to show.
    QVERIFY(!model.publish());
    QCOMPARE(inserted.count(), 1);

    model.append("HELP");
    QVERIFY(model.publish());
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(inserted.at(1).at(1).toInt(), 3);
    QCOMPARE(inserted.at(1).at(2).toInt(), 3);
    QCOMPARE(model.rowCount(), 4);
}

QTEST_APPLESS_MAIN(tst_LogModel)
#include "tst_log_model.moc"
