#pragma once

#include <QAbstractListModel>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <vector>

// The lines a log held at one moment, sharing the store's memory instead of copying it: the
// store only ever writes behind them, and a clear drops only the store's share. It may be read
// on another thread while the store goes on taking lines.
class LogLines
{
public:
    qsizetype count() const { return m_count; }
    // One line's UTF-8 text; empty past the end.
    QByteArrayView utf8(qsizetype index) const;

private:
    friend class LogModel;

    std::vector<std::shared_ptr<const char[]>> m_chunks;
    std::vector<qsizetype> m_chunkFirstLine;
    std::vector<std::shared_ptr<const quint32[]>> m_ends;
    qsizetype m_count = 0;
};

// The store behind a log pane: the lines' UTF-8 text in chunks of fixed size, each line whole
// in one chunk, and where each line ends within its chunk, kept in blocks of fixed size: a
// growing log never copies its text or its offsets, which at hundreds of megabytes would
// stall the window. A line costs its text and four bytes.
// Lines are stored at once but shown to views only when published, so that a burst of lines
// reaches the view as one insertion.
class LogModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Stores one line; views see it after the next publish().
    void append(QByteArrayView utf8);
    // Shows the stored lines not yet shown, in one insertion. Returns whether there were any.
    bool publish();
    // Removes all lines, shown or not, and gives their memory back.
    void clear();

    // All stored lines, the unpublished ones included.
    qsizetype lineCount() const { return m_lineCount; }
    QByteArrayView lineUtf8(qsizetype index) const;
    QString line(qsizetype index) const { return QString::fromUtf8(lineUtf8(index)); }
    // A line as its row shows it: a control character, such as a line feed or carriage
    // return pasted into a typed line, as its symbol (U+2400 on), so that the row shows all
    // of the line and nothing after such a character is hidden. A tab stays a tab.
    static QString shownText(QByteArrayView utf8);
    // The stored lines as they are now, the unpublished ones included.
    LogLines snapshot() const;
    // Heap memory the store holds, reserve included.
    qsizetype storageBytes() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // Offsets per block: 64 KiB, allocated whole when the first of its lines comes.
    static constexpr qsizetype BlockLines = 16384;
    // Text per chunk; a longer line gets a chunk of its own length. Pages of a chunk count
    // only once written.
    static constexpr qsizetype ChunkBytes = 1 << 20;
    // A line's end is an offset within its chunk; a line longer than that can count is kept
    // in part.
    static constexpr qsizetype MaxLineBytes = 0xffffffff;

    friend class LogLines;
    // Where line index lies in chunks, the first line of each given, whose ends are in
    // blocks of ends.
    template<class Chunks, class Ends>
    static QByteArrayView lineIn(const Chunks &chunks, const std::vector<qsizetype> &chunkFirstLine,
        const Ends &ends, qsizetype index);

    // Chunks and blocks are shared with the snapshots taken of them.
    std::vector<std::shared_ptr<char[]>> m_chunks;
    // The first line of each chunk: a long log has a few hundred chunks, so a line's chunk
    // is found in a handful of steps.
    std::vector<qsizetype> m_chunkFirstLine;
    qsizetype m_chunkUsed = 0;
    qsizetype m_chunkCapacity = 0;
    qsizetype m_chunkBytes = 0;
    std::vector<std::shared_ptr<quint32[]>> m_ends;
    qsizetype m_lineCount = 0;
    int m_shownRows = 0;
};
