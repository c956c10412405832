#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void installQtTranslations(QCoreApplication &app)
{
    // Qt lays the window out right to left when its translation says the language is written
    // so (Arabic, Hebrew, Persian); the German window keeps the direction it has without one,
    // from left to right, or from right to left where the user asked for that (-reverse).
    QGuiApplication::setLayoutDirection(QGuiApplication::layoutDirection());
    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else
        delete translator;
}
