/*
 * Turns the command line into a running board: the options are read and checked first, then a
 * model, a session on that model and a PtyBoard on that session are built, and the event loop does
 * the rest. A wrong value or a failed step on the way ends main through fail() with exit code 1.
 * The order of the set-up matters: standard streams, then the application, then the signal watch,
 * then the link. Leaving the event loop destroys the objects in reverse order, and PtyBoard's
 * destructor closes the terminal and removes the link.
 */
#include "board_model.h"
#include "board_session.h"
#include "process/standard_streams.h"
#include "process/termination_signals.h"
#include "pty_board.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace {

// Printed by --help. Limits and defaults are repeated here and in the option texts by hand, so a
// change to the checks in main() has to be carried over to both.
const char *const description
    = R"(Plays the myAVR-MK3 board and its firmware library on a pseudo-terminal, offered
as a COM port by the link $XDG_RUNTIME_DIR/quorlin/COMn.

Without XDG_RUNTIME_DIR it does not start, as Quorlin looks for the link nowhere
else. The link is all it touches there. The quorlin folder is made with mode
0700 when missing, and refused when it is a symbolic link, belongs to another
user or may be written by others. A link already named COMn is replaced when it
dangles or leads to the terminal of a session or to the board's own
pseudo-terminal (a board ended by SIGKILL left it, and a new terminal or this
board got its number), or with --force when it points to a device; a file or
folder of that name is never replaced. At exit the link is removed only if it is
still the one it made.

Commands, each ended by a carriage return (line feeds and other bytes outside
20-7E hex are ignored; a line longer than 64 characters is answered "ERR"):
  WR_DDRx=hh, WR_PORTx=hh   store the byte (two hex digits, either case): "OK"
  RD_DDRx                   "RD_DDRx=hh"
  RD_PORTx                  "RD_PORTx=hh": output bits (data direction 1) as
                            written, input bits as the simulated pins
  RD_ADCn                   "RD_ADCn=hhh", 000 to 3FF, upper-case
  HELP                      a few lines of help, each ended by CR LF
  anything else             "ERR"; an empty line gets no answer
x is a port letter A-H, J-L (no I); all registers are 00 at start. Answers end
with CR alone unless --crlf is given.

Simulated input pins:
  port A      a running light: one pin high, moving up one pin every 250 ms
  ports B-L   fixed: B 5A, C A5, D FF, E 00, F 0F, G F0, H 55, J AA, K 3C, L C3

Simulated ADC channels (0 to 1023):
  0 sine, 4 s period        4 noise, a new value every 100 ms
  1 triangle, 3 s period    5 constant 512
  2 sawtooth, 2 s period    6 slow ramp up, 20 s period
  3 square 1023/0, 2 s      7 constant 256 (meant for --adc 7=VALUE)

Ends on SIGINT, SIGTERM or SIGHUP (exit code 0), removing its link; exit code 1
when the port cannot be offered or an option is wrong.)";

// Returns the exit code, so main can report and leave in one statement: return fail(...).
int fail(const QString &message)
{
    std::fprintf(stderr, "quorlin-board: %s\n", qPrintable(message));
    return 1;
}

// "N=VALUE" with N 0..7 and VALUE 0..1023 (decimal, or hex with 0x).
bool parseAdcPin(const QString &text, int &channel, int &value)
{
    // Exactly one equals sign is accepted: "7" splits into one part and "7=1=2" into three, and
    // both are refused.
    const QStringList parts = text.split(QLatin1Char('='));
    if (parts.size() != 2)
        return false;
    // Two flags, because the second toInt would overwrite the result of the first.
    bool okChannel = false;
    bool okValue = false;
    channel = parts[0].trimmed().toInt(&okChannel);
    // Base 0 would read a leading zero as octal: 0100 is a hundred, not 64.
    const QString valueText = parts[1].trimmed();
    // "0x1FF" is read as "1FF" in base 16, giving 511; "0x" alone leaves nothing to convert and
    // fails.
    if (valueText.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = valueText.mid(2).toInt(&okValue, 16);
    else
        value = valueText.toInt(&okValue, 10);
    // The range is tested only after both conversions, so channel and value may already hold
    // refused numbers when this returns false; the caller must not use them then.
    return okChannel && okValue && channel >= 0 && channel < QuorlinSim::BoardModel::AdcChannelCount
        && value >= 0 && value <= QuorlinSim::BoardModel::AdcMax;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before the event loop's wake-up and the signal pipe can take the number of a missing
    // stream: a message to standard error would otherwise be read as a signal, and end the
    // board.
    Quorlin::openMissingStandardStreams();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorlin-board"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORLIN_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(description));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption comOption(QStringLiteral("com"),
        QStringLiteral("Offer the board as COM<n>, 1 to 20 (default 1)."), QStringLiteral("n"),
        QStringLiteral("1"));
    const QCommandLineOption forceOption(QStringLiteral("force"),
        QStringLiteral("Replace the COM link even if it points to a device that exists; only "
                       "a link is ever replaced."));
    const QCommandLineOption adcOption(QStringLiteral("adc"),
        QStringLiteral("Hold ADC channel n at a constant value 0 to 1023; may be repeated."),
        QStringLiteral("n=value"));
    const QCommandLineOption noiseOption(QStringLiteral("noise"),
        QStringLiteral("Mix bytes a receiver must drop (LF, TAB, NUL, 7F and above) into the "
                       "answers and write each answer in a few pieces with short pauses."));
    const QCommandLineOption latencyOption(QStringLiteral("latency"),
        QStringLiteral("Delay each answer by ms milliseconds."), QStringLiteral("ms"),
        QStringLiteral("0"));
    const QCommandLineOption echoOption(QStringLiteral("echo"),
        QStringLiteral("Send each received line back (as kept, at most 64 characters) before "
                       "its answer; the echo is not delayed by --latency."));
    const QCommandLineOption crlfOption(
        QStringLiteral("crlf"), QStringLiteral("End answers and echoes with CR LF."));
    const QCommandLineOption unplugOption(QStringLiteral("unplug-after"),
        QStringLiteral("After this many seconds close the terminal as if the cable were "
                       "pulled, remove the link and exit 0."),
        QStringLiteral("seconds"));
    const QCommandLineOption stallForOption(QStringLiteral("stall-for"),
        QStringLiteral("Stop reading the terminal for this many seconds at the start of every "
                       "--stall-every window, so what the program writes piles up; when the "
                       "stall ends, what waits is read and answered in order."),
        QStringLiteral("seconds"));
    const QCommandLineOption stallEveryOption(QStringLiteral("stall-every"),
        QStringLiteral("The window of --stall-for, longer than the stall: the board serves for "
                       "the rest of each window, the first stall coming after one window less "
                       "the stall."),
        QStringLiteral("seconds"));
    const QCommandLineOption logOption(QStringLiteral("log"),
        QStringLiteral("Print the dialogue with time stamps in seconds: \"<\" received, "
                       "\">\" sent, \"-\" a stall begins or ends."));
    parser.addOptions({ comOption, forceOption, adcOption, noiseOption, latencyOption, echoOption,
        crlfOption, unplugOption, stallForOption, stallEveryOption, logOption });
    // Handles --help, --version and unknown options itself and ends the program there, so the code
    // below runs only with known options and has just their values left to check.
    parser.process(app);

    if (!parser.positionalArguments().isEmpty())
        return fail(
            QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));

    QuorlinSim::PtyBoard::Settings settings;
    // Shared by the conversions below, each of which overwrites it, so it has to be tested before
    // the next one.
    bool ok = false;
    // Without the option value() gives the default "1" set above, so one check serves the given
    // and the default number.
    settings.com = parser.value(comOption).toInt(&ok);
    if (!ok || settings.com < 1 || settings.com > 20)
        return fail(QStringLiteral("--com takes 1 to 20, not %1").arg(parser.value(comOption)));
    settings.latencyMs = parser.value(latencyOption).toInt(&ok);
    if (!ok || settings.latencyMs < 0)
        return fail(QStringLiteral("--latency takes milliseconds, not %1")
                        .arg(parser.value(latencyOption)));
    settings.force = parser.isSet(forceOption);
    settings.noise = parser.isSet(noiseOption);
    settings.log = parser.isSet(logOption);
    // Below 0 means no unplugging. 0 is a valid choice and unplugs as soon as the event loop runs,
    // so it cannot stand for "not given".
    double unplugSeconds = -1;
    if (parser.isSet(unplugOption)) {
        // The limit of 1e6 seconds keeps the later product in range: 1e6 * 1000 is 1e9 ms, which
        // fits a 32-bit int.
        unplugSeconds = parser.value(unplugOption).toDouble(&ok);
        // Written to fail on NaN as well.
        if (!ok || !(unplugSeconds >= 0 && unplugSeconds <= 1e6))
            return fail(QStringLiteral("--unplug-after takes seconds, not %1")
                            .arg(parser.value(unplugOption)));
    }
    // True when exactly one of the two is set; both or neither go on.
    if (parser.isSet(stallForOption) != parser.isSet(stallEveryOption))
        return fail(QStringLiteral("--stall-for and --stall-every go together"));
    if (parser.isSet(stallForOption)) {
        // The lower limit is one millisecond, so the rounded stallForMs is at least 1. PtyBoard
        // takes 0 as "no stalls" and would silently ignore a shorter one.
        const double stallFor = parser.value(stallForOption).toDouble(&ok);
        // Written to fail on NaN as well.
        if (!ok || !(stallFor >= 0.001 && stallFor <= 1e6))
            return fail(QStringLiteral("--stall-for takes seconds above 0, not %1")
                            .arg(parser.value(stallForOption)));
        // A window of 0 passes here but not the comparison below, as the stall lasts at least 1
        // ms.
        const double stallEvery = parser.value(stallEveryOption).toDouble(&ok);
        if (!ok || !(stallEvery >= 0 && stallEvery <= 1e6))
            return fail(QStringLiteral("--stall-every takes seconds, not %1")
                            .arg(parser.value(stallEveryOption)));
        settings.stallForMs = int(std::lround(stallFor * 1000));
        settings.stallEveryMs = int(std::lround(stallEvery * 1000));
        // Compared after rounding, as PtyBoard counts in whole milliseconds: a stall of 2 s in a
        // window of 2.0004 s is 2000 against 2000 and is refused. PtyBoard needs the window to be
        // the longer one: with 3 s in 10 s the first stall begins at 10000 - 3000 = 7000 ms, and
        // equal values would leave no time to serve.
        if (settings.stallEveryMs <= settings.stallForMs)
            return fail(
                QStringLiteral("--stall-every takes more seconds than --stall-for (%1), not %2")
                    .arg(parser.value(stallForOption), parser.value(stallEveryOption)));
    }

    // The model, the session and the board are declared in the order they build on one another.
    // PtyBoard keeps a reference to the session, so the session has to outlive it.
    QuorlinSim::BoardModel model;
    // values() returns every --adc in the order given, so one channel named twice is pinned twice,
    // the later value last.
    for (const QString &pin : parser.values(adcOption)) {
        int channel = 0;
        int value = 0;
        if (!parseAdcPin(pin, channel, value))
            return fail(
                QStringLiteral("--adc takes n=value with n 0 to 7 and value 0 to 1023, not %1")
                    .arg(pin));
        model.pinAdc(channel, value);
    }
    QuorlinSim::BoardSession session(model);
    session.setEcho(parser.isSet(echoOption));
    session.setCrLf(parser.isSet(crlfOption));

    // The log and the warnings go on failing quietly when their reader has ended; the board
    // serves on and removes its link at its end.
    Quorlin::ignoreBrokenPipes();
    // Installed before the board makes its link: a signal left to its default action would end the
    // process without running PtyBoard's destructor, and the link would stay behind.
    Quorlin::TerminationSignals terminations;
    if (!terminations.install())
        return fail(QStringLiteral("cannot watch for signals"));
    // quit() only makes exec() return; the clean-up is left to the destructors at the end of main.
    QObject::connect(&terminations, &Quorlin::TerminationSignals::received, &app,
        [] { QCoreApplication::quit(); });

    QuorlinSim::PtyBoard board(session, settings);
    if (!board.start())
        return fail(board.errorString());
    std::printf("quorlin-board: COM%d -> %s (link %s)\n", settings.com,
        qPrintable(board.devicePath()), qPrintable(board.linkPath()));
    // Standard output to a pipe or file is buffered in blocks, so without the flush a script
    // waiting for this line would not see it while the board runs.
    std::fflush(stdout);

    if (unplugSeconds >= 0) {
        // Capturing the board by reference holds because the timer can fire only inside exec()
        // below, while the board still exists. 1.5 seconds become 1500 ms; further decimals are
        // cut off.
        QTimer::singleShot(int(unplugSeconds * 1000), &app, [&board] {
            // Done before the message, so whoever reads "unplugged" finds the terminal closed
            // already.
            board.unplug();
            std::printf("quorlin-board: unplugged\n");
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }
    // Returns 0 after quit(), both for a signal and for --unplug-after.
    return app.exec();
}
