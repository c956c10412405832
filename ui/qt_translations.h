#pragma once

class QCoreApplication;

// Qt's own texts (the file dialog, the overwrite question, a field's menu) in the language of
// the user's locale, where Qt's translations are installed; the window's own texts are German
// whatever the locale. Nothing happens where they are missing or the locale is English.
void installQtTranslations(QCoreApplication &app);
