#include "controls/log_model.h"

#include <cstring>
#include <limits>

void LogModel::append(QByteArrayView utf8)
{
    const qsizetype length = utf8.size();
    if (m_chunks.empty() || m_chunkCapacity - m_chunkUsed < length) {
        m_chunkCapacity = qMax(ChunkBytes, length);
        m_chunks.push_back(std::make_shared_for_overwrite<char[]>(size_t(m_chunkCapacity)));
        m_chunkBytes += m_chunkCapacity;
        m_chunkUsed = 0;
    }
    if (length > 0)
        std::memcpy(m_chunks.back().get() + m_chunkUsed, utf8.data(), size_t(length));
    m_chunkUsed += length;

    const auto slot = size_t(m_lineCount % BlockLines);
    if (slot == 0)
        m_ends.push_back(std::make_shared_for_overwrite<quint64[]>(BlockLines));
    m_ends.back()[slot] = (quint64(m_chunks.size() - 1) << OffsetBits) | quint64(m_chunkUsed);
    ++m_lineCount;
}

bool LogModel::publish()
{
    // Rows of an item model are counted in int; lines past that stay stored but unshown.
    const int target = int(qMin<qsizetype>(lineCount(), std::numeric_limits<int>::max()));
    if (target <= m_shownRows)
        return false;
    beginInsertRows({}, m_shownRows, target - 1);
    m_shownRows = target;
    endInsertRows();
    return true;
}

void LogModel::clear()
{
    beginResetModel();
    m_chunks = std::vector<std::shared_ptr<char[]>>();
    m_chunkUsed = 0;
    m_chunkCapacity = 0;
    m_chunkBytes = 0;
    m_ends = std::vector<std::shared_ptr<quint64[]>>();
    m_lineCount = 0;
    m_shownRows = 0;
    endResetModel();
}

template<class Chunks, class Ends>
QByteArrayView LogModel::lineIn(const Chunks &chunks, const Ends &ends, qsizetype index)
{
    const auto endOf = [&ends](qsizetype line) {
        return ends[size_t(line / BlockLines)][size_t(line % BlockLines)];
    };
    const quint64 stop = endOf(index);
    const quint64 chunk = stop >> OffsetBits;
    // A line starts where the one before it ended, or at its chunk's start.
    quint64 begin = 0;
    if (index > 0) {
        const quint64 before = endOf(index - 1);
        if (before >> OffsetBits == chunk)
            begin = before & OffsetMask;
    }
    return QByteArrayView(
        chunks[size_t(chunk)].get() + begin, qsizetype((stop & OffsetMask) - begin));
}

QByteArrayView LogModel::lineUtf8(qsizetype index) const
{
    if (index < 0 || index >= lineCount())
        return {};
    return lineIn(m_chunks, m_ends, index);
}

LogLines LogModel::snapshot() const
{
    // A pointer per chunk of a megabyte and per block of lines: cheap at any length.
    LogLines lines;
    lines.m_chunks.assign(m_chunks.begin(), m_chunks.end());
    lines.m_ends.assign(m_ends.begin(), m_ends.end());
    lines.m_count = m_lineCount;
    return lines;
}

QByteArrayView LogLines::utf8(qsizetype index) const
{
    if (index < 0 || index >= m_count)
        return {};
    return LogModel::lineIn(m_chunks, m_ends, index);
}

qsizetype LogModel::storageBytes() const
{
    return m_chunkBytes + qsizetype(m_chunks.capacity() * sizeof(std::shared_ptr<char[]>))
        + qsizetype(m_ends.size() * BlockLines * sizeof(quint64)
            + m_ends.capacity() * sizeof(std::shared_ptr<quint64[]>));
}

int LogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shownRows;
}

QVariant LogModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_shownRows)
        return {};
    return line(index.row());
}

Qt::ItemFlags LogModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
