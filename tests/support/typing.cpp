/*
 * Replaces a line edit's text through simulated mouse and key events, so the field's own input
 * handling runs.
 */
#include "support/typing.h"

#include <QLineEdit>
#include <QTest>

void selectAllAndType(QLineEdit *field, const QString &text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    // With nothing to type, the selection would stay in place, so Delete removes it.
    if (text.isEmpty()) {
        QTest::keyClick(field, Qt::Key_Delete);
        return;
    }
    // The first character typed replaces the selection. For "é", the key is the code of "É" (0xC9)
    // and the text is "é".
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(field, Qt::Key_Return);
        else if (c.unicode() < 128)
            QTest::keyClick(field, char(c.unicode()));
        else
            // keyClick takes ASCII only; other letters come as their key with the text.
            QTest::sendKeyEvent(
                QTest::Click, field, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
}
