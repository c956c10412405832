/*
 * Offers log lines to a paste as UTF-8 text. Normally each request joins m_lines by m_spans anew.
 * After keepTextOnly() both are empty and requests return the bytes stored in m_text, until
 * reselect() goes back to lines.
 */
#include "controls/selected_lines.h"

SelectedLines::SelectedLines(LogLines lines, Spans spans)
    : m_lines(std::move(lines))
    , m_spans(std::move(spans))
{
}

void SelectedLines::reselect(LogLines lines, Spans spans)
{
    m_lines = std::move(lines);
    m_spans = std::move(spans);
    m_text.clear();
    m_textOnly = false;
}

void SelectedLines::keepTextOnly()
{
    if (m_textOnly)
        return;
    m_text = join(m_lines, m_spans);
    m_textOnly = true;
    m_lines = LogLines();
    m_spans = Spans();
}

QByteArray SelectedLines::join(const LogLines &lines, const Spans &spans)
{
    QByteArray text;
    // The first row not yet taken: with spans 2-5 and 4-8 the second starts at row 6.
    int next = 0;
    // A flag, not a test for empty text, so that an empty first line still gets its line feed.
    bool first = true;
    for (auto [top, bottom] : spans) {
        for (int row = qMax(top, next); row <= bottom; ++row) {
            if (!first)
                text.append('\n');
            const QByteArrayView line = lines.utf8(row);
            text.append(line.data(), line.size());
            first = false;
        }
        next = qMax(next, bottom + 1);
    }
    return text;
}

QStringList SelectedLines::formats() const
{
    return { QStringLiteral("text/plain"), QStringLiteral("text/plain;charset=utf-8") };
}

bool SelectedLines::hasFormat(const QString &mimeType) const
{
    return formats().contains(mimeType);
}

QVariant SelectedLines::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (!hasFormat(mimeType))
        return {};
    if (type.id() == QMetaType::QString)
        return QString::fromUtf8(text());
    return text();
}

QByteArray SelectedLines::text() const
{
    return m_textOnly ? m_text : join(m_lines, m_spans);
}
