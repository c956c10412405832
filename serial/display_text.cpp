#include "serial/display_text.h"

namespace Quorlin {

namespace {

bool unsafe(QChar c)
{
    const char16_t u = c.unicode();
    // Line and paragraph separators, and the embeddings, overrides and isolates that would
    // turn the rest of the line around.
    return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
        || u == 0x2028 || u == 0x2029 || (u >= 0x202A && u <= 0x202E)
        || (u >= 0x2066 && u <= 0x2069);
}

} // namespace

QString displayText(const QString &text, int maxChars)
{
    QString shown;
    shown.reserve(qMin<qsizetype>(text.size(), maxChars + 1));
    for (const QChar c : text) {
        if (shown.size() >= maxChars && !c.isLowSurrogate()) {
            shown.append(QChar(0x2026));
            break;
        }
        shown.append(unsafe(c) ? QChar(QChar::ReplacementCharacter) : c);
    }
    return shown;
}

} // namespace Quorlin
