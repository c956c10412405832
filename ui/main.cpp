#include "ui/Main_Form.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The title of the program's message boxes and task bar entry; the window has its own.
    QApplication::setApplicationName(QStringLiteral("Quorlin"));
    QApplication::setApplicationVersion(QStringLiteral(QUORLIN_VERSION));

    TForm1 form;
    form.show();
    // Ask for the focus, so that the window is activated once even where no window manager
    // hands it over.
    form.activateWindow();
    return app.exec();
}
