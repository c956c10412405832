#pragma once

#include "controls/log_model.h"

#include <QByteArray>
#include <QMimeData>

#include <utility>
#include <vector>

// Selected lines of a log as a clipboard holds them, for a paste into another program: joined
// by line feeds only when that program asks for them, from the lines as they were when
// selected, so that selecting all of a long log costs nothing until it is pasted.
class SelectedLines : public QMimeData
{
    Q_OBJECT
public:
    // Row ranges, first and last row of each, sorted; they may overlap.
    using Spans = std::vector<std::pair<int, int>>;

    SelectedLines(LogLines lines, Spans spans);

    // Another selection of the same log, offered in place of this one.
    void reselect(LogLines lines, Spans spans);
    // Keeps the selected text alone and lets go of the log's memory, which a clear of the log
    // would otherwise leave held.
    void keepTextOnly();

    // The lines of the spans in log order, each row once, joined by line feeds.
    static QByteArray join(const LogLines &lines, const Spans &spans);

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    QByteArray text() const;

    LogLines m_lines;
    Spans m_spans;
    QByteArray m_text;
    bool m_textOnly = false;
};
