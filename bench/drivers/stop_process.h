#pragma once

#include <QProcess>

// Ends a child the drivers started: asked first, killed when it has not gone within three
// seconds. A child that is not running is left alone.
inline void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}
