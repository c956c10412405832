#pragma once

#include "controls/log_model.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <thread>

// Writes a log's lines to a file on a worker thread, each line as stored and ended by a line
// feed. The lines go to a temporary file beside the target, which takes the target's name only
// once all of them are written: a failed or cancelled save leaves no file of that name behind,
// and a file that was there before as it was.
class LogSaver : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Saved, Cancelled, Failed };
    Q_ENUM(Outcome)

    explicit LogSaver(QObject *parent = nullptr);
    // Waits for a running save to end, without raising finished().
    ~LogSaver() override;

    // Starts writing lines to path and returns at once; false while a save is running.
    bool start(const LogLines &lines, const QString &path);
    // From start() until finished() has been raised.
    bool isRunning() const { return m_pending; }
    // Asks a running save to stop; it ends as cancelled unless its lines were all written.
    void cancel();
    // Blocks until a running save has ended and finished() has been raised for it.
    void waitForFinished();

signals:
    // Raised on the worker thread whenever a block of lines has been written.
    void progressed(qsizetype written, qsizetype total);
    // Raised once per save, on the saver's thread. For a failed save, error says why, in
    // German, with the system's own reason.
    void finished(LogSaver::Outcome outcome, const QString &error);

private:
    // The worker's part.
    void write(const LogLines &lines, const QString &path);
    // Hands the ended save number save on, unless that has been done already.
    void deliver(quint64 save);

    std::thread m_worker;
    std::atomic_bool m_cancel = false;
    quint64 m_save = 0;
    // A save has started and its outcome is still to be handed on.
    bool m_pending = false;
    // Set by the worker, read once it has been joined.
    Outcome m_outcome = Outcome::Saved;
    QString m_error;
};
