#include "process/standard_streams.h"
#include "process/termination_signals.h"
#include "ui/Main_Form.h"
#include "ui/command_line.h"
#include "ui/qt_translations.h"

#include <QApplication>

namespace {

QtMessageHandler qtHandler = nullptr;

// Without XDG_RUNTIME_DIR Quorlin simply uses the default table of devices; Qt's warning
// that it made up a runtime folder of its own would only puzzle the user on every start.
void dropRuntimeDirNotice(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    if (qtHandler)
        qtHandler(type, context, text);
}

} // namespace

int main(int argc, char *argv[])
{
    // Help, version and the port table need no display, so they come before the application.
    // An answer to a closed standard output fails as it should: nothing stands in for it yet.
    if (const std::optional<int> exitCode = CommandLine::answer(argc, argv))
        return *exitCode;
    // Before the display's connection or a port can take the number of a missing stream.
    Quorlin::openMissingStandardStreams();
    // From here on what is written to standard output and error is a diagnostic, which must
    // not end the program when nobody reads it any more.
    Quorlin::ignoreBrokenPipes();

    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qtHandler = qInstallMessageHandler(dropRuntimeDirNotice);
    // The title of the program's message boxes and task bar entry; the window has its own.
    // On X11 the name is the window's class, which the desktop entry names as StartupWMClass.
    QApplication::setApplicationName(QStringLiteral("Quorlin"));
    QApplication::setApplicationVersion(QStringLiteral(QUORLIN_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("org.example.Quorlin"));
    QApplication app(argc, argv);
    installQtTranslations(app);

    // Ended from outside (a logout, Ctrl+C or a closed terminal, kill): the program ends as if
    // its window were closed, so that the port closes and its lock goes with it.
    Quorlin::TerminationSignals terminations;
    if (terminations.install()) {
        QObject::connect(&terminations, &Quorlin::TerminationSignals::received, &app,
            [] { QCoreApplication::exit(0); });
    } else {
        qWarning("cannot watch for SIGINT, SIGTERM and SIGHUP; they end the program at once");
    }

    TForm1 form;
    form.show();
    // Ask for the focus, so that the window is activated once even where no window manager
    // hands it over.
    form.activateWindow();
    return app.exec();
}
