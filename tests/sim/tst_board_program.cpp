#include "pty/pty_pair.h"
#include "support/board_process.h"
#include "support/session_terminal.h"
#include "support/terminal_io.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

bool linkExists(const QString &path)
{
    return QFileInfo(path).isSymLink();
}

// Writes the same requests to a terminal as fast as it takes them, from a thread of its own,
// until stopped or until the far end has gone.
class Flood
{
public:
    Flood(int fd, QByteArray requests)
        : m_thread([this, fd, requests = std::move(requests)] {
            while (!m_stop) {
                if (::write(fd, requests.constData(), size_t(requests.size())) >= 0)
                    continue;
                if (errno != EAGAIN && errno != EINTR)
                    return;
            }
        })
    {
    }
    ~Flood()
    {
        m_stop = true;
        m_thread.join();
    }
    Flood(const Flood &) = delete;
    Flood &operator=(const Flood &) = delete;

private:
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// Whether a locale writes numbers with a decimal comma, as locale(1) finds it with LOCPATH as
// it is now. Asked of a child: glibc keeps for good what it reads through LOCPATH, which the
// leak checker would count against the test.
bool writesComma(const char *name)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("locale"));
    if (program.isEmpty())
        return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(name));
    QProcess locale;
    locale.setProcessEnvironment(environment);
    locale.start(program, { QStringLiteral("decimal_point") });
    return locale.waitForFinished(10000) && locale.exitStatus() == QProcess::NormalExit
        && locale.exitCode() == 0 && locale.readAllStandardOutput().trimmed() == ",";
}

// A locale that writes numbers with a decimal comma, for the programs the test starts: one of
// the system's, or else German made with localedef from the locale sources of Debian's
// locales package in a folder of its own, which LOCPATH must then name. No name if neither.
class CommaLocale
{
public:
    CommaLocale()
    {
        for (const char *name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                 "tr_TR.UTF-8", "tr_TR.utf8", "ru_RU.UTF-8", "ru_RU.utf8" }) {
            if (writesComma(name)) {
                m_name = name;
                return;
            }
        }
        const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
        if (localedef.isEmpty() || !m_folder.isValid())
            return;
        QProcess make;
        make.start(localedef,
            { QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                QStringLiteral("UTF-8"), m_folder.filePath(QStringLiteral("de_DE.UTF-8")) });
        if (!make.waitForFinished(60000) || make.exitStatus() != QProcess::NormalExit
            || make.exitCode() != 0)
            return;
        const QByteArray before = qgetenv("LOCPATH");
        const bool hadBefore = qEnvironmentVariableIsSet("LOCPATH");
        qputenv("LOCPATH", QFile::encodeName(m_folder.path()));
        if (writesComma("de_DE.UTF-8")) {
            m_name = "de_DE.UTF-8";
            m_path = QFile::encodeName(m_folder.path());
        }
        if (hadBefore)
            qputenv("LOCPATH", before);
        else
            qunsetenv("LOCPATH");
    }

    QByteArray name() const { return m_name; }
    // For LOCPATH; empty for a locale of the system's.
    QByteArray path() const { return m_path; }

private:
    QTemporaryDir m_folder;
    QByteArray m_name;
    QByteArray m_path;
};

// Sets an environment variable until the guard goes, as the programs started meanwhile take
// it; an empty value leaves the variable as it was.
class EnvironmentSetting
{
public:
    EnvironmentSetting(const char *name, const QByteArray &value)
        : m_name(name)
        , m_before(qgetenv(name))
        , m_hadBefore(qEnvironmentVariableIsSet(name))
        , m_set(!value.isEmpty())
    {
        if (m_set)
            qputenv(name, value);
    }
    ~EnvironmentSetting()
    {
        if (!m_set)
            return;
        if (m_hadBefore)
            qputenv(m_name, m_before);
        else
            qunsetenv(m_name);
    }
    EnvironmentSetting(const EnvironmentSetting &) = delete;
    EnvironmentSetting &operator=(const EnvironmentSetting &) = delete;

private:
    const char *m_name;
    QByteArray m_before;
    bool m_hadBefore;
    bool m_set;
};

// How the board's standard streams stand when it starts.
enum class Streams {
    // All three closed, as by `quorlin-board <&- >&- 2>&-`.
    Closed,
    // Standard output, or standard error, a pipe whose reader has already ended.
    OutputReaderGone,
    ErrorReaderGone,
};

// Writes `total` bytes of the same request to a non-blocking terminal, waiting while it is
// full; false when a write fails, as it does once the far end has gone.
bool writeRequests(int fd, QByteArrayView request, qsizetype total)
{
    QByteArray requests;
    while (requests.size() < 4096)
        requests += request;
    QDeadlineTimer deadline(60000);
    for (qsizetype written = 0; written < total;) {
        // A request cut short is finished by the next write.
        const qsizetype from = written % requests.size();
        const ssize_t n = ::write(fd, requests.constData() + from, size_t(requests.size() - from));
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd p = { fd, POLLOUT, 0 };
        if (deadline.hasExpired()
            || (::poll(&p, 1, int(deadline.remainingTime())) > 0
                && (p.revents & (POLLHUP | POLLERR))))
            return false;
    }
    return true;
}

// Whether the terminal is in exclusive mode, which only root may open through: 1 or 0, and 1
// as well when the open is refused for it; -1 when it cannot be told.
int exclusiveMode(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno == EBUSY ? 1 : -1;
    int exclusive = -1;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) != 0)
        exclusive = -1;
    ::close(fd);
    return exclusive;
}

} // namespace

Q_DECLARE_METATYPE(Streams)

class tst_BoardProgram : public QObject
{
    Q_OBJECT
private slots:
    void dialogueAndTerminate();
    void unplug();
    void exclusiveModeEndsWithItsHolder();
    void answerToAClosedPortIsLost();
    void floodedBoardAnswersAndEnds();
    void logTimesHaveAPointInEveryLocale();
    void standardStreamsGone_data();
    void standardStreamsGone();
    void existingLink_data();
    void existingLink();
    void noRuntimeFolder_data();
    void noRuntimeFolder();
    void linkToPseudoTerminal_data();
    void linkToPseudoTerminal();
    void rejectedOption_data();
    void rejectedOption();
    void pinnedAdcValue_data();
    void pinnedAdcValue();
    void helpFitsATerminal();
};

void tst_BoardProgram::dialogueAndTerminate()
{
    BoardProcess board;
    QVERIFY2(board.start({ QStringLiteral("--com"), QStringLiteral("4") }),
        board.firstLine().constData());
    const QString link = board.linkPath(4);
    QVERIFY(board.firstLine().contains(QFile::encodeName(link)));
    QVERIFY(QFileInfo(link).symLinkTarget().startsWith(QStringLiteral("/dev/pts/")));

    const int fd = openRawTerminal(link);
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
    BoardProcess board;
    QVERIFY2(board.start({ QStringLiteral("--unplug-after"), QStringLiteral("1") }),
        board.firstLine().constData());
    const int fd = openRawTerminal(board.linkPath(1));
    QVERIFY2(fd >= 0, strerror(errno));
    bool closed = false;
    readUntil(fd, {}, &closed);
    ::close(fd);
    QVERIFY(closed);
    QVERIFY(board.process().waitForFinished(10000));
    QCOMPARE(board.process().exitCode(), 0);
    QVERIFY(!linkExists(board.linkPath(1)));
}

// A program that made the port exclusive and ended without closing it (killed, crashed) takes
// that mode along, as from a serial device: the port opens again for anyone, not only root.
void tst_BoardProgram::exclusiveModeEndsWithItsHolder()
{
    BoardProcess board;
    QVERIFY2(board.start({}), board.firstLine().constData());
    const QByteArray link = QFile::encodeName(board.linkPath(1));
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const int fd = ::open(link.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::_exit(fd >= 0 && ::ioctl(fd, TIOCEXCL) == 0 ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QTRY_COMPARE_WITH_TIMEOUT(exclusiveMode(board.linkPath(1)), 0, 30000);
    QVERIFY(board.terminate());
}

// What the board sends while nobody has the port open is lost, as on a serial line: a program
// that opens the port again reads no answer to a request from before.
void tst_BoardProgram::answerToAClosedPortIsLost()
{
    BoardProcess board;
    QVERIFY2(board.start({}), board.firstLine().constData());
    int fd = openRawTerminal(board.linkPath(1));
    QVERIFY2(fd >= 0, strerror(errno));
    QVERIFY(writeAll(fd, "RD_ADC5\r"));
    pollfd answered = { fd, POLLIN, 0 };
    QCOMPARE(::poll(&answered, 1, 30000), 1);
    ::close(fd);

    fd = openRawTerminal(board.linkPath(1));
    QVERIFY2(fd >= 0, strerror(errno));
    QVERIFY(writeAll(fd, "RD_ADC7\r"));
    const QByteArray said = readUntil(fd, "\r");
    ::close(fd);
    QCOMPARE(said, QByteArray("RD_ADC7=100\r"));
    QVERIFY(board.terminate());
}

void tst_BoardProgram::floodedBoardAnswersAndEnds()
{
    BoardProcess board;
    QVERIFY2(board.start({}), board.firstLine().constData());
    const int fd = openRawTerminal(board.linkPath(1));
    QVERIFY2(fd >= 0, strerror(errno));
    {
        // Far more requests than any serial line carries, and no pause between them: the
        // board still answers some while they come, and still ends when told to.
        QByteArray requests;
        for (int i = 0; i < 4096; ++i)
            requests += "RD_ADC5\r";
        const Flood flood(fd, requests);
        const QByteArray answers = readUntil(fd, "RD_ADC5=200\r");
        QVERIFY2(answers.endsWith("RD_ADC5=200\r"), answers.right(64).constData());
        QVERIFY(board.terminate());
    }
    ::close(fd);
    QVERIFY(!linkExists(board.linkPath(1)));
}

void tst_BoardProgram::logTimesHaveAPointInEveryLocale()
{
    // The log is read by scripts and tests; a German desktop must not turn it into another.
    const CommaLocale locale;
    if (locale.name().isEmpty())
        QSKIP("this system has no locale with a decimal comma, and none can be made (Debian's "
              "locales package has the sources)");
    BoardProcess board;
    bool started = false;
    {
        const EnvironmentSetting language("LC_ALL", locale.name());
        const EnvironmentSetting folder("LOCPATH", locale.path());
        started = board.start({ QStringLiteral("--log") });
    }
    QVERIFY2(started, board.firstLine().constData());

    const int fd = openRawTerminal(board.linkPath(1));
    QVERIFY2(fd >= 0, strerror(errno));
    QVERIFY(writeAll(fd, "RD_PORTB\r"));
    const QByteArray request = board.waitForLine(" < RD_PORTB");
    const QByteArray answer = board.waitForLine(" > RD_PORTB=5A");
    ::close(fd);
    const QRegularExpression stamped(QStringLiteral("^[0-9]+\\.[0-9]{3} [<>] RD_PORTB"));
    for (const QByteArray &line : { request, answer })
        QVERIFY2(stamped.match(QString::fromLatin1(line)).hasMatch(), line.constData());
    QVERIFY(board.terminate());
}

void tst_BoardProgram::standardStreamsGone_data()
{
    QTest::addColumn<Streams>("streams");

    QTest::newRow("all three closed") << Streams::Closed;
    QTest::newRow("standard output a pipe nobody reads") << Streams::OutputReaderGone;
    QTest::newRow("standard error a pipe nobody reads") << Streams::ErrorReaderGone;
}

// With --log every request and answer is written to standard output, and a flood of requests
// that nobody reads the answers of makes the board say on standard error that it drops them:
// neither may end the board, which serves on and at its end still removes its link.
void tst_BoardProgram::standardStreamsGone()
{
    QFETCH(Streams, streams);

    BoardProcess board;
    QProcess &process = board.process();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), board.runtimeDir());
    process.setProcessEnvironment(env);
    // The log, were it kept in a pipe to this process, would fill it and stop the board.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setChildProcessModifier([streams] {
        // As a shell leaves it, whatever this test process does with the signal.
        std::signal(SIGPIPE, SIG_DFL);
        if (streams == Streams::Closed) {
            for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
                ::close(fd);
            return;
        }
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            ::_exit(127);
        ::dup2(pipeFds[1], streams == Streams::OutputReaderGone ? STDOUT_FILENO : STDERR_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
    });
    process.start(QStringLiteral(QUORLIN_BOARD_BIN), { QStringLiteral("--log") });
    QVERIFY(process.waitForStarted());
    // Nothing may be read from the board, so its link shows that it serves.
    const QString link = board.linkPath(1);
    QDeadlineTimer deadline(60000);
    while (!linkExists(link) && process.state() == QProcess::Running && !deadline.hasExpired())
        process.waitForFinished(10);
    QVERIFY(linkExists(link));

    const int fd = openRawTerminal(link);
    QVERIFY2(fd >= 0, strerror(errno));
    // Far more answers than the board keeps waiting for a reader, and so, once it has read
    // them all, dropped ones.
    const bool written = writeRequests(fd, "RD_ADC5\r", 256 * 1024);
    const QByteArray answers = readUntil(fd, "RD_ADC5=200\r");
    ::close(fd);
    QVERIFY2(written, "the board stopped reading");
    QVERIFY2(answers.endsWith("RD_ADC5=200\r"), answers.right(64).constData());
    QCOMPARE(process.state(), QProcess::Running);
    QVERIFY(board.terminate());
    QVERIFY(!linkExists(link));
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

    BoardProcess board;
    const QString link = board.linkPath(2);
    QVERIFY(QDir().mkpath(QFileInfo(link).path()));
    // Whatever the umask: the board refuses a folder that others may write.
    QVERIFY(QFile::setPermissions(
        QFileInfo(link).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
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

void tst_BoardProgram::noRuntimeFolder_data()
{
    QTest::addColumn<bool>("unset");

    QTest::newRow("XDG_RUNTIME_DIR unset") << true;
    QTest::newRow("XDG_RUNTIME_DIR empty") << false;
}

void tst_BoardProgram::noRuntimeFolder()
{
    QFETCH(bool, unset);

    // Without the variable Qt would make up a runtime folder under the temporary folder, where
    // Quorlin never looks for a link.
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (unset)
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    else
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString());
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    QProcess board;
    board.setProcessEnvironment(env);
    board.start(
        QStringLiteral(QUORLIN_BOARD_BIN), { QStringLiteral("--com"), QStringLiteral("6") });
    const bool ended = board.waitForFinished(10000);
    if (!ended) {
        board.kill();
        board.waitForFinished();
    }
    QVERIFY2(ended, board.readAllStandardOutput().constData());
    QCOMPARE(board.exitStatus(), QProcess::NormalExit);
    QCOMPARE(board.exitCode(), 1);
    QVERIFY(board.readAllStandardOutput().isEmpty());
    QVERIFY(board.readAllStandardError().contains("XDG_RUNTIME_DIR"));
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList());
}

void tst_BoardProgram::linkToPseudoTerminal_data()
{
    QTest::addColumn<bool>("session");
    QTest::addColumn<bool>("starts");

    // A board killed with SIGKILL leaves its link, and a terminal opened later may get the
    // pseudo-terminal's number: the link then leads to a shell.
    QTest::newRow("a session's terminal: left by a board, replaced") << true << true;
    // Such as one end of a pair that socat offers: somebody serves it.
    QTest::newRow("no session's terminal: in use, kept") << false << false;
}

void tst_BoardProgram::linkToPseudoTerminal()
{
    QFETCH(bool, session);
    QFETCH(bool, starts);

    PtyPair terminal;
    QVERIFY2(terminal.open(B115200), qPrintable(terminal.errorString()));
    std::optional<SessionOnTerminal> shell;
    if (session) {
        shell.emplace(terminal.slavePath());
        QVERIFY(shell->started());
        QVERIFY(::tcgetsid(terminal.master()) > 0);
    }

    BoardProcess board;
    const QString link = board.linkPath(2);
    QVERIFY(QDir().mkpath(QFileInfo(link).path()));
    QVERIFY(QFile::setPermissions(
        QFileInfo(link).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::link(terminal.slavePath(), link));

    const bool started = board.start({ QStringLiteral("--com"), QStringLiteral("2") });
    shell.reset();
    QCOMPARE(started, starts);
    if (!starts) {
        QCOMPARE(board.process().exitCode(), 1);
        QCOMPARE(QFileInfo(link).symLinkTarget(), terminal.slavePath());
        return;
    }
    const QString served = QFileInfo(link).symLinkTarget();
    QVERIFY(served.startsWith(QStringLiteral("/dev/pts/")));
    QVERIFY(served != terminal.slavePath());
    QVERIFY(board.terminate());
    QVERIFY(!linkExists(link));
}

void tst_BoardProgram::rejectedOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("said");

    const QString unplug = QStringLiteral("--unplug-after");
    QTest::newRow("unplug after no number") << QStringList { unplug, QStringLiteral("nan") }
                                            << QByteArray("--unplug-after takes seconds, not nan");
    QTest::newRow("unplug after endless seconds") << QStringList { unplug,
        QStringLiteral("inf") } << QByteArray("--unplug-after takes seconds, not inf");
    QTest::newRow("unplug before the start") << QStringList { unplug, QStringLiteral("-1") }
                                             << QByteArray("--unplug-after takes seconds, not -1");
    QTest::newRow("no COM21") << QStringList { QStringLiteral("--com"), QStringLiteral("21") }
                              << QByteArray("--com takes 1 to 20, not 21");
    QTest::newRow("ADC value above 1023")
        << QStringList { QStringLiteral("--adc"), QStringLiteral("7=1024") }
        << QByteArray("--adc takes n=value with n 0 to 7 and value 0 to 1023, not 7=1024");

    const QString stallFor = QStringLiteral("--stall-for");
    const QString stallEvery = QStringLiteral("--stall-every");
    const QByteArray together = "--stall-for and --stall-every go together";
    QTest::newRow("stall without its window")
        << QStringList { stallFor, QStringLiteral("1") } << together;
    QTest::newRow("window without a stall")
        << QStringList { stallEvery, QStringLiteral("2") } << together;
    QTest::newRow("no stall at all") << QStringList { stallFor, QStringLiteral("0"), stallEvery,
        QStringLiteral("2") } << QByteArray("--stall-for takes seconds above 0, not 0");
    QTest::newRow("negative stall") << QStringList { stallFor, QStringLiteral("-1"), stallEvery,
        QStringLiteral("2") } << QByteArray("--stall-for takes seconds above 0, not -1");
    QTest::newRow("stall not a number")
        << QStringList { stallFor, QStringLiteral("soon"), stallEvery, QStringLiteral("2") }
        << QByteArray("--stall-for takes seconds above 0, not soon");
    QTest::newRow("window not a number") << QStringList { stallFor, QStringLiteral("1"), stallEvery,
        QStringLiteral("often") } << QByteArray("--stall-every takes seconds, not often");
    QTest::newRow("window as long as the stall")
        << QStringList { stallFor, QStringLiteral("1.5"), stallEvery, QStringLiteral("1.5") }
        << QByteArray("--stall-every takes more seconds than --stall-for (1.5), not 1.5");
    QTest::newRow("window shorter than the stall")
        << QStringList { stallFor, QStringLiteral("2"), stallEvery, QStringLiteral("1") }
        << QByteArray("--stall-every takes more seconds than --stall-for (2), not 1");
}

void tst_BoardProgram::rejectedOption()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, said);

    BoardProcess board;
    QVERIFY(!board.start(arguments));
    QCOMPARE(board.process().exitCode(), 1);
    const QByteArray error = board.errorOutput();
    QVERIFY2(error.contains(said), error.constData());
    QVERIFY(!QFileInfo::exists(board.folderPath()));
}

void tst_BoardProgram::pinnedAdcValue_data()
{
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QByteArray>("answer");

    QTest::newRow("decimal") << QStringLiteral("7=1000") << QByteArray("RD_ADC7=3E8\r");
    QTest::newRow("decimal with a leading zero")
        << QStringLiteral("7=0100") << QByteArray("RD_ADC7=064\r");
    QTest::newRow("decimal with a leading zero and a 9")
        << QStringLiteral("7=0019") << QByteArray("RD_ADC7=013\r");
    QTest::newRow("hex") << QStringLiteral("7=0x3ff") << QByteArray("RD_ADC7=3FF\r");
    QTest::newRow("hex with a leading zero")
        << QStringLiteral("7=0x010") << QByteArray("RD_ADC7=010\r");
}

// --adc takes its value in decimal, or in hex after 0x.
void tst_BoardProgram::pinnedAdcValue()
{
    QFETCH(QString, pin);
    QFETCH(QByteArray, answer);

    BoardProcess board;
    QVERIFY2(board.start({ QStringLiteral("--adc"), pin }), board.errorOutput().constData());
    const int fd = openRawTerminal(board.linkPath(1));
    QVERIFY2(fd >= 0, strerror(errno));
    QVERIFY(writeAll(fd, "RD_ADC7\r"));
    const QByteArray said = readUntil(fd, "\r");
    ::close(fd);
    QCOMPARE(said, answer);
    QVERIFY(board.terminate());
}

// A terminal of 80 columns shows every line of the help whole, with no word broken at its
// edge: the description above the options as well as the options, which the parser wraps.
void tst_BoardProgram::helpFitsATerminal()
{
    QProcess board;
    board.start(QStringLiteral(QUORLIN_BOARD_BIN), { QStringLiteral("--help") });
    QVERIFY(board.waitForFinished(20000));
    QCOMPARE(board.exitStatus(), QProcess::NormalExit);
    QCOMPARE(board.exitCode(), 0);
    const QString help = QString::fromUtf8(board.readAllStandardOutput());
    QVERIFY(help.contains(QLatin1String("--stall-every")));
    for (const QString &line : help.split(QLatin1Char('\n')))
        QVERIFY2(line.size() <= 80, qPrintable(line));
}

QTEST_GUILESS_MAIN(tst_BoardProgram)
#include "tst_board_program.moc"
