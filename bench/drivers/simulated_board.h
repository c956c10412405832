#pragma once

#include <QProcess>
#include <QString>

// The simulated board, started as its own process on COM1 of the drivers' runtime folder
// (benchRuntimeDir()) and stopped with the object.
class SimulatedBoard
{
public:
    explicit SimulatedBoard(const QString &program);
    ~SimulatedBoard();
    SimulatedBoard(const SimulatedBoard &) = delete;
    SimulatedBoard &operator=(const SimulatedBoard &) = delete;

    // Starts the board and waits up to five seconds for its COM1 link; true when it is there.
    bool start();
    // The pseudo-terminal the COM1 link leads to; empty until the board is up.
    QString device() const { return m_device; }
    qint64 pid() const { return m_process.processId(); }
    // Ends the board; stopping it again does nothing.
    void stop();

private:
    QProcess m_process;
    QString m_device;
};
