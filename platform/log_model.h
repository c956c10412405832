#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <vector>

// The store behind a log pane: all lines' UTF-8 text in one buffer and the end offset of
// each line, kept in blocks of fixed size so that a growing log never copies its offsets.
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
    // Heap memory the store holds, reserve included.
    qsizetype storageBytes() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // Offsets per block: 128 KiB, allocated whole when the first of its lines comes.
    static constexpr qsizetype BlockLines = 16384;

    qint64 end(qsizetype index) const
    {
        return m_ends[size_t(index / BlockLines)][size_t(index % BlockLines)];
    }

    QByteArray m_text;
    // 64-bit offsets: the log has no limit, and a long session with long lines may pass
    // 4 GiB of text; the 8 bytes a line costs are well within the pane's memory budget.
    std::vector<std::unique_ptr<qint64[]>> m_ends;
    qsizetype m_lineCount = 0;
    int m_shownRows = 0;
};
