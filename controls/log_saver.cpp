#include "controls/log_saver.h"

#include "controls/save_file.h"

#include <QDir>
#include <QSaveFile>

#include <new>
#include <system_error>

namespace {

// Lines are gathered into blocks of this size for each write.
constexpr qsizetype BlockBytes = 1 << 20;

} // namespace

LogSaver::LogSaver(QObject *parent)
    : QObject(parent)
{
}

LogSaver::~LogSaver()
{
    if (m_worker.joinable())
        m_worker.join();
}

bool LogSaver::start(const LogLines &lines, const QString &path)
{
    if (m_pending)
        return false;
    m_cancel = false;
    m_outcome = Outcome::Failed;
    m_error.clear();
    m_pending = true;
    const quint64 save = ++m_save;
    // The result reaches the saver's thread as an event, from the worker or from here alike;
    // it is dropped with the saver.
    const auto announce = [this, save] {
        QMetaObject::invokeMethod(
            this, [this, save] { deliver(save); }, Qt::QueuedConnection);
    };
    try {
        m_worker = std::thread([this, lines, path, announce] {
            write(lines, path);
            announce();
        });
    } catch (const std::system_error &error) {
        // Out of threads: the save fails like any other, reported in the same way.
        m_error = tr("Die Datei %1 kann nicht geschrieben werden:\n%2")
                      .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(error.what()));
        announce();
    }
    return true;
}

void LogSaver::cancel()
{
    m_cancel = true;
}

void LogSaver::waitForFinished()
{
    deliver(m_save);
}

void LogSaver::deliver(quint64 save)
{
    // The event of a save that waitForFinished() has handed on already comes late.
    if (save != m_save || !m_pending)
        return;
    if (m_worker.joinable())
        m_worker.join();
    m_pending = false;
    emit finished(m_outcome, m_error);
}

void LogSaver::write(const LogLines &lines, const QString &path)
{
    try {
        QSaveFile file(path);
        m_error = SaveFile::open(file, path);
        if (!m_error.isEmpty())
            return;
        const qsizetype total = lines.count();
        QByteArray block;
        block.reserve(BlockBytes);
        for (qsizetype index = 0; index < total; ++index) {
            const QByteArrayView line = lines.utf8(index);
            block.append(line.data(), line.size());
            block.append('\n');
            if (block.size() < BlockBytes && index + 1 < total)
                continue;
            if (m_cancel) {
                m_outcome = Outcome::Cancelled;
                return;
            }
            m_error = SaveFile::writeWhole(file, path, block);
            if (!m_error.isEmpty())
                return;
            // Keeps the block's memory for the next one.
            block.resize(0);
            emit progressed(index + 1, total);
        }
        m_error = SaveFile::commit(file, path);
        if (!m_error.isEmpty())
            return;
        m_outcome = Outcome::Saved;
    } catch (const std::bad_alloc &) {
        // The temporary file has gone with its QSaveFile.
        m_error = SaveFile::noMemory(path);
    }
}
