#include "pty/pty_pair.h"
#include "sim/com_link.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <termios.h>

// The board's COM link made over a link already there that leads to a pseudo-terminal.
class tst_ComLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void linkToATerminal_data();
    void linkToATerminal();

private:
    QTemporaryDir m_runtime;
};

void tst_ComLink::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void tst_ComLink::linkToATerminal_data()
{
    QTest::addColumn<bool>("sameTerminal");
    QTest::addColumn<bool>("made");

    // A board ended by SIGKILL leaves its link, and the next board often gets the same
    // pseudo-terminal number: the link then leads to the terminal this board serves itself.
    QTest::newRow("the terminal being linked: left by a board before, replaced") << true << true;
    // Such as one end of a pair that another board or socat offers: somebody serves it.
    QTest::newRow("another terminal: in use, kept") << false << false;
}

void tst_ComLink::linkToATerminal()
{
    QFETCH(bool, sameTerminal);
    QFETCH(bool, made);

    PtyPair served;
    QVERIFY2(served.open(B115200), qPrintable(served.errorString()));
    PtyPair other;
    QVERIFY2(other.open(B115200), qPrintable(other.errorString()));
    const QString path = QuorlinSim::ComLink::pathFor(9);
    QVERIFY(!path.isEmpty());
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(QFile::setPermissions(
        QFileInfo(path).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString before = sameTerminal ? served.slavePath() : other.slavePath();
    QVERIFY(QFile::link(before, path));
    const auto removeLink = qScopeGuard([&path] { QFile::remove(path); });

    {
        QuorlinSim::ComLink link;
        QCOMPARE(link.make(9, served.slavePath(), false), made);
        QCOMPARE(QFileInfo(path).symLinkTarget(), made ? served.slavePath() : before);
        if (!made)
            QVERIFY2(link.errorString().contains(QStringLiteral("COM9 is in use")),
                qPrintable(link.errorString()));
    }
    QCOMPARE(QFileInfo(path).isSymLink(), !made);
}

QTEST_GUILESS_MAIN(tst_ComLink)
#include "tst_com_link.moc"
