/*
 * Each wait spins a local QEventLoop, so the window goes on handling its events meanwhile, and a
 * single-shot timer bounds the wait.
 */
#include "event_loop.h"

#include "flood_writer.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(20);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked once more, as the deadline may have ended the loop between two checks.
    return done();
}

void runUntilWritten(const FloodWriter &writer, double seconds)
{
    QEventLoop loop;
    QSocketNotifier done(writer.doneFd(), QSocketNotifier::Read);
    QObject::connect(&done, &QSocketNotifier::activated, &loop, [&] {
        // The descriptor stays readable until wait() reads it, so the notifier would fire again.
        done.setEnabled(false);
        loop.quit();
    });
    QTimer::singleShot(int(seconds * 1000) + 30000, &loop, &QEventLoop::quit);
    loop.exec();
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
