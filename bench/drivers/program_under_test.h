#pragma once

#include "process_stats.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A terminal program measured from outside as a user runs it: started as its own process on
// the X display in $DISPLAY, its window found and given the focus, its CPU time read from
// /proc/<pid>/stat. Quorlin opens COMn under the runtime folder that the bench exports; the
// peer (CuteCom) takes its device, 115200 8N1 and the CR terminator from a settings file in a
// home folder of its own, with a shim preloaded that lets it keep a pseudo-terminal open.
class ProgramUnderTest
{
public:
    // name "quorlin" runs program as Quorlin; any other name is the peer, run by that name.
    ProgramUnderTest(QString name, QString program, QString peerShim);
    ~ProgramUnderTest();
    ProgramUnderTest(const ProgramUnderTest &) = delete;
    ProgramUnderTest &operator=(const ProgramUnderTest &) = delete;

    // Starts the program and waits for its window; the peer's settings name peerDevice. False,
    // with error() set, when either fails.
    bool start(const QString &peerDevice = {});
    // Ends the program (SIGTERM, then SIGKILL).
    void stop();

    bool isQuorlin() const { return m_name == QLatin1String("quorlin"); }
    const QString &name() const { return m_name; }
    qint64 pid() const { return m_pid; }
    unsigned long window() const { return m_window; }
    QString error() const { return m_error; }

    // Whether the process holds device open, waiting up to timeoutMs for it.
    bool waitHoldsOpen(const QString &device, int timeoutMs) const;
    // User plus system CPU seconds of the process so far; -1 once it is gone.
    double cpuSeconds() const;
    // The run time of each of its threads alive now, from their schedstat, to the nanosecond.
    ProcessStats::ThreadRunTimes threadRunTimes() const;
    // The peer's port opened as a user would: Alt+O, the button with the mnemonic O.
    bool openPeerPort(const QString &device);

private:
    bool fail(const QString &message);

    QString m_name;
    QString m_program;
    QString m_shim;
    std::unique_ptr<QTemporaryDir> m_home;
    QProcess m_process;
    qint64 m_pid = 0;
    unsigned long m_window = 0;
    QString m_error;
};
