#pragma once

#include <QString>

class QLineEdit;

// Clicks into a one-line field, selects all its text and types the given text over it, as a
// user would; an empty text deletes what was there, and "\n" presses Return.
void selectAllAndType(QLineEdit *field, const QString &text);
