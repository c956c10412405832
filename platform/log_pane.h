#pragma once

#include <QByteArray>
#include <QListView>
#include <QStringList>
#include <QVector>

class LogModel;

// A read-only log of text lines without a limit on their number: a virtualized list over a
// compact store (one byte buffer plus an offset per line). Lines appended during one pass of
// the event loop are shown together at its end, scrolled to the newest. Lines can be
// selected and copied (Ctrl+C, context menu); nothing wraps.
class LogPane : public QListView
{
    Q_OBJECT
public:
    explicit LogPane(QWidget *parent = nullptr);
    ~LogPane() override;

    // Adds one line (UTF-8) after the last.
    void appendLine(QByteArrayView utf8);
    void appendLine(const QString &line);
    // Removes all lines, also those not yet shown.
    void clear();

    qsizetype lineCount() const;
    QString line(qsizetype index) const;
    QStringList lines() const;

    // Copies the selected lines to the clipboard, one per line.
    void copySelection() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    LogModel *m_model = nullptr;
};
