/*
 * Keeps the text of all lines end to end in one buffer and finds a line between its predecessor's
 * end offset and its own. Storing and showing are separate steps: append raises only the stored
 * count, while publish raises the shown count that rowCount and data go by.
 */
#include "platform/log_model.h"

#include <limits>

void LogModel::append(QByteArrayView utf8)
{
    m_text.append(utf8);
    const auto slot = size_t(m_lineCount % BlockLines);
    // Line index 16384 gives slot 0 again and so starts the second block; the first stays where it
    // is.
    if (slot == 0)
        m_ends.push_back(std::make_unique_for_overwrite<qint64[]>(BlockLines));
    m_ends.back()[slot] = m_text.size();
    ++m_lineCount;
}

bool LogModel::publish()
{
    // Rows of an item model are counted in int; lines past that stay stored but unshown.
    const int target = int(qMin<qsizetype>(lineCount(), std::numeric_limits<int>::max()));
    if (target <= m_shownRows)
        return false;
    // The last row is inclusive: with 5 lines shown and 8 stored, rows 5 to 7 are inserted.
    beginInsertRows({}, m_shownRows, target - 1);
    m_shownRows = target;
    endInsertRows();
    return true;
}

void LogModel::clear()
{
    beginResetModel();
    m_text = QByteArray();
    // A fresh vector gives up its capacity too, which the vector's own clear() would keep.
    m_ends = std::vector<std::unique_ptr<qint64[]>>();
    m_lineCount = 0;
    m_shownRows = 0;
    endResetModel();
}

QByteArrayView LogModel::lineUtf8(qsizetype index) const
{
    if (index < 0 || index >= lineCount())
        return {};
    const qint64 begin = index == 0 ? 0 : end(index - 1);
    return QByteArrayView(m_text.constData() + begin, end(index) - begin);
}

qsizetype LogModel::storageBytes() const
{
    return m_text.capacity()
        + qsizetype(m_ends.size() * BlockLines * sizeof(qint64)
            + m_ends.capacity() * sizeof(std::unique_ptr<qint64[]>));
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
