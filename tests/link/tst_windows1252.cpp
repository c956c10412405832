/*
 * Checks the conversion of text to Windows-1252 bytes against a table. Qt Test runs bytes() once
 * for each row that bytes_data() adds, and each run converts the row's text and compares the
 * result with the expected bytes. The rows go from ASCII through the block from 80 to 9F to
 * characters without a byte.
 */
#include "link/windows1252.h"

#include <QTest>

// A typed line as it goes out: a byte a character in Windows-1252, "?" where there is none.
class tst_Windows1252 : public QObject
{
    Q_OBJECT

private slots:
    void bytes_data();
    void bytes();
};

void tst_Windows1252::bytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("ASCII and controls unchanged")
        << QStringLiteral("HELP\t1\x7f") << QByteArray("HELP\t1\x7f");
    QTest::newRow("umlauts and sharp s")
        << QStringLiteral("ÄÖÜäöüß") << QByteArray("\xc4\xd6\xdc\xe4\xf6\xfc\xdf");
    QTest::newRow("Latin-1 at both ends") << QStringLiteral("\u00a0ÿ") << QByteArray("\xa0\xff");
    QTest::newRow("the block between 80 and 9F")
        << QStringLiteral("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ")
        << QByteArray("\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8e\x91\x92\x93\x94\x95\x96"
                      "\x97\x98\x99\x9a\x9b\x9c\x9e\x9f");
    QTest::newRow("the five free bytes stand for their control characters")
        << QStringLiteral("\u0081\u008d\u008f\u0090\u009d") << QByteArray("\x81\x8d\x8f\x90\x9d");
    // Byte 80 already stands for the euro sign and 85 for the ellipsis, so these two controls must
    // not share them.
    QTest::newRow("other control characters of that block have no byte")
        << QStringLiteral("\u0080\u0085") << QByteArray("??");
    QTest::newRow("beyond the code page") << QStringLiteral("Āω漢") << QByteArray("???");
    QTest::newRow("a pair of surrogates is one character")
        << QStringLiteral("a😀b") << QByteArray("a?b");
    QTest::newRow("a lone surrogate") << QString(QChar(0xd800)) << QByteArray("?");
    QTest::newRow("empty") << QString() << QByteArray();
}

void tst_Windows1252::bytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, wire);
    QCOMPARE(Quorlin::toWindows1252(text), wire);
}

QTEST_APPLESS_MAIN(tst_Windows1252)
#include "tst_windows1252.moc"
