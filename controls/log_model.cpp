/*
 * Appends lines to a byte store that only grows and reveals them to views in a separate step. Text
 * goes into the last chunk and its end offset into the last block, and a lookup combines the
 * chunk's first line number with the neighbouring end offsets to find a line again. The stored
 * count runs ahead of the row count until publish() catches up, and rows are decoded to QString
 * only when a view asks for them. Snapshots share the chunks and blocks and use the same lookup.
 */
#include "controls/log_model.h"

#include <algorithm>
#include <cstring>
#include <limits>

void LogModel::append(QByteArrayView utf8)
{
    const qsizetype length = qMin(utf8.size(), MaxLineBytes);
    // The empty test matters for an empty first line: 0 - 0 < 0 is false, yet the lookup needs a
    // chunk to exist. A line that doesn't fit leaves the rest of the old chunk unused.
    if (m_chunks.empty() || m_chunkCapacity - m_chunkUsed < length) {
        m_chunkCapacity = qMax(ChunkBytes, length);
        m_chunks.push_back(std::make_shared_for_overwrite<char[]>(size_t(m_chunkCapacity)));
        m_chunkFirstLine.push_back(m_lineCount);
        m_chunkBytes += m_chunkCapacity;
        m_chunkUsed = 0;
    }
    // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (length > 0)
        std::memcpy(m_chunks.back().get() + m_chunkUsed, utf8.data(), size_t(length));
    m_chunkUsed += length;

    const auto slot = size_t(m_lineCount % BlockLines);
    if (slot == 0)
        m_ends.push_back(std::make_shared_for_overwrite<quint32[]>(BlockLines));
    // Lines "abc" and "de" in a fresh chunk store 3 and 5; an empty line repeats the end before
    // it.
    m_ends.back()[slot] = quint32(m_chunkUsed);
    ++m_lineCount;
}

bool LogModel::publish()
{
    // Rows of an item model are counted in int; lines past that stay stored but unshown.
    const int target = int(qMin<qsizetype>(lineCount(), std::numeric_limits<int>::max()));
    if (target <= m_shownRows)
        return false;
    // The last row is inclusive: with 3 rows shown and 5 lines stored, rows 3 to 4 are inserted.
    beginInsertRows({}, m_shownRows, target - 1);
    m_shownRows = target;
    endInsertRows();
    return true;
}

void LogModel::clear()
{
    beginResetModel();
    // Assigning new vectors releases their capacity too, which clear() would keep.
    m_chunks = std::vector<std::shared_ptr<char[]>>();
    m_chunkFirstLine = std::vector<qsizetype>();
    m_chunkUsed = 0;
    m_chunkCapacity = 0;
    m_chunkBytes = 0;
    m_ends = std::vector<std::shared_ptr<quint32[]>>();
    m_lineCount = 0;
    m_shownRows = 0;
    endResetModel();
}

template<class Chunks, class Ends>
QByteArrayView LogModel::lineIn(const Chunks &chunks, const std::vector<qsizetype> &chunkFirstLine,
    const Ends &ends, qsizetype index)
{
    const auto endOf = [&ends](qsizetype line) {
        return ends[size_t(line / BlockLines)][size_t(line % BlockLines)];
    };
    const auto next = std::upper_bound(chunkFirstLine.begin(), chunkFirstLine.end(), index);
    const auto chunk = size_t(next - chunkFirstLine.begin() - 1);
    // A line starts where the one before it ended, or at its chunk's start.
    const quint32 begin = index > chunkFirstLine[chunk] ? endOf(index - 1) : 0;
    return QByteArrayView(chunks[chunk].get() + begin, qsizetype(endOf(index) - begin));
}

// The view points into a chunk, so it outlives clear() only while a snapshot still holds that
// chunk.
QByteArrayView LogModel::lineUtf8(qsizetype index) const
{
    if (index < 0 || index >= lineCount())
        return {};
    return lineIn(m_chunks, m_chunkFirstLine, m_ends, index);
}

LogLines LogModel::snapshot() const
{
    // A pointer per chunk of a megabyte and per block of lines: cheap at any length.
    LogLines lines;
    lines.m_chunks.assign(m_chunks.begin(), m_chunks.end());
    lines.m_chunkFirstLine = m_chunkFirstLine;
    lines.m_ends.assign(m_ends.begin(), m_ends.end());
    lines.m_count = m_lineCount;
    return lines;
}

QByteArrayView LogLines::utf8(qsizetype index) const
{
    if (index < 0 || index >= m_count)
        return {};
    return LogModel::lineIn(m_chunks, m_chunkFirstLine, m_ends, index);
}

qsizetype LogModel::storageBytes() const
{
    return m_chunkBytes + qsizetype(m_chunks.capacity() * sizeof(std::shared_ptr<char[]>))
        + qsizetype(m_chunkFirstLine.capacity() * sizeof(qsizetype))
        + qsizetype(m_ends.size() * BlockLines * sizeof(quint32)
            + m_ends.capacity() * sizeof(std::shared_ptr<quint32[]>));
}

int LogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shownRows;
}

QString LogModel::shownText(QByteArrayView utf8)
{
    QString text = QString::fromUtf8(utf8);
    // Each replacement is one QChar for one, so a line feed (0x0A) becomes U+240A and positions in
    // the text stay put.
    for (QChar &c : text) {
        if (c.unicode() == 0x7F)
            c = QChar(0x2421);
        else if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
            c = QChar(0x2400 + c.unicode());
    }
    return text;
}

QVariant LogModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_shownRows)
        return {};
    return shownText(lineUtf8(index.row()));
}

Qt::ItemFlags LogModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
