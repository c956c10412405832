#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The board program with a private runtime folder, so its COM link is ours alone.
class Board
{
public:
    Board()
    {
        QFile::setPermissions(
            m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~Board()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QString linkPath(int com) const
    {
        return m_runtime.path() + QStringLiteral("/quorlin/COM") + QString::number(com);
    }

    // Starts the program; true once it said which device it serves, false when it ended
    // without saying so.
    bool start(const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(QUORLIN_BOARD_BIN), arguments);
        if (!m_process.waitForStarted())
            return false;
        QDeadlineTimer deadline(10000);
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running
            && !deadline.hasExpired())
            m_process.waitForReadyRead(int(deadline.remainingTime()));
        m_firstLine = m_process.readLine().trimmed();
        if (m_firstLine.startsWith("quorlin-board: COM"))
            return true;
        m_process.waitForFinished(10000);
        return false;
    }

    QProcess &process() { return m_process; }
    QByteArray firstLine() const { return m_firstLine; }

private:
    QTemporaryDir m_runtime;
    QProcess m_process;
    QByteArray m_firstLine;
};

// The terminal end as any program would open it: raw, 8 bits, no echo.
int openRaw(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    termios tio = {};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

bool writeAll(int fd, QByteArrayView bytes)
{
    return ::write(fd, bytes.data(), size_t(bytes.size())) == bytes.size();
}

// Reads until the bytes end with `until`, the far end closes, or five seconds pass.
// `closed` tells whether the reading stopped at end of file or EIO.
QByteArray readUntil(int fd, QByteArrayView until, bool *closed = nullptr)
{
    QByteArray got;
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired() && (until.isEmpty() || !got.endsWith(until))) {
        pollfd p = { fd, POLLIN, 0 };
        if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            got.append(buffer, n);
        } else if (n == 0 || errno == EIO || (p.revents & POLLHUP)) {
            if (closed)
                *closed = true;
            break;
        }
    }
    return got;
}

bool linkExists(const QString &path)
{
    return QFileInfo(path).isSymLink();
}

} // namespace

class tst_BoardProgram : public QObject
{
    Q_OBJECT
private slots:
    void dialogueAndTerminate();
    void unplug();
    void existingLink_data();
    void existingLink();
};

void tst_BoardProgram::dialogueAndTerminate()
{
    Board board;
    QVERIFY2(board.start({ QStringLiteral("--com"), QStringLiteral("4") }),
        board.firstLine().constData());
    const QString link = board.linkPath(4);
    QVERIFY(board.firstLine().contains(QFile::encodeName(link)));
    QVERIFY(QFileInfo(link).symLinkTarget().startsWith(QStringLiteral("/dev/pts/")));

    const int fd = openRaw(link);
    QVERIFY2(fd >= 0, strerror(errno));
    QVERIFY(writeAll(fd, "RD_ADC3\r"));
    const QByteArray adc = readUntil(fd, "\r");
    QVERIFY2(QRegularExpression(QStringLiteral("^RD_ADC3=(3FF|000)\r$"))
                 .match(QString::fromLatin1(adc))
                 .hasMatch(),
        adc.constData());
    QVERIFY(writeAll(fd, "WR_PORTB=3F\rRD_PORTB\r"));
    QCOMPARE(readUntil(fd, "RD_PORTB=5A\r"), QByteArray("OK\rRD_PORTB=5A\r"));
    ::close(fd);

    board.process().terminate();
    QVERIFY(board.process().waitForFinished(10000));
    QCOMPARE(board.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(board.process().exitCode(), 0);
    QVERIFY(!linkExists(link));
}

void tst_BoardProgram::unplug()
{
    Board board;
    QVERIFY2(board.start({ QStringLiteral("--unplug-after"), QStringLiteral("1") }),
        board.firstLine().constData());
    const int fd = openRaw(board.linkPath(1));
    QVERIFY2(fd >= 0, strerror(errno));
    bool closed = false;
    readUntil(fd, {}, &closed);
    ::close(fd);
    QVERIFY(closed);
    QVERIFY(board.process().waitForFinished(10000));
    QCOMPARE(board.process().exitCode(), 0);
    QVERIFY(!linkExists(board.linkPath(1)));
}

void tst_BoardProgram::existingLink_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("starts");

    QTest::newRow("live device kept") << QStringLiteral("/dev/null") << false << false;
    QTest::newRow("live device replaced with --force")
        << QStringLiteral("/dev/null") << true << true;
    QTest::newRow("dangling link replaced") << QStringLiteral("/dev/quorlin-none") << false << true;
}

void tst_BoardProgram::existingLink()
{
    QFETCH(QString, target);
    QFETCH(bool, force);
    QFETCH(bool, starts);

    Board board;
    const QString link = board.linkPath(2);
    QVERIFY(QDir().mkpath(QFileInfo(link).path()));
    QVERIFY(QFile::link(target, link));

    QStringList arguments = { QStringLiteral("--com"), QStringLiteral("2") };
    if (force)
        arguments << QStringLiteral("--force");
    QCOMPARE(board.start(arguments), starts);
    if (!starts) {
        QCOMPARE(board.process().state(), QProcess::NotRunning);
        QCOMPARE(board.process().exitCode(), 1);
        QVERIFY(board.process().readAllStandardError().contains("--force"));
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        return;
    }
    QVERIFY(QFileInfo(link).symLinkTarget().startsWith(QStringLiteral("/dev/pts/")));
    board.process().terminate();
    QVERIFY(board.process().waitForFinished(10000));
    QCOMPARE(board.process().exitCode(), 0);
    QVERIFY(!linkExists(link));
}

QTEST_GUILESS_MAIN(tst_BoardProgram)
#include "tst_board_program.moc"
