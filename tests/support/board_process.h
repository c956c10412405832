#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The board program run as a child with a private runtime folder, so the COM links in it are
// the test's alone. A board still running is killed with the fixture.
class BoardProcess
{
public:
    BoardProcess();
    ~BoardProcess();
    BoardProcess(const BoardProcess &) = delete;
    BoardProcess &operator=(const BoardProcess &) = delete;

    // Runs this board in the runtime folder of `other` instead of its own, as a second board
    // started by the same user would.
    void shareRuntimeWith(const BoardProcess &other);

    // The folder given to the program as XDG_RUNTIME_DIR.
    QString runtimeDir() const { return m_runtimePath; }
    // <runtime dir>/quorlin and <runtime dir>/quorlin/COMn.
    QString folderPath() const;
    QString linkPath(int com) const;

    // Starts the program; true once it said which device it serves, false when it ended
    // without saying so.
    bool start(const QStringList &arguments);
    // Asks the program to end with SIGTERM; true when it ended on its own with exit code 0.
    bool terminate();
    // Waits for a line of standard output after the first one that contains `text` and
    // returns it; empty when the program ends or a minute passes first. The lines read on
    // the way are kept in output().
    QByteArray waitForLine(QByteArrayView text);

    QProcess &process() { return m_process; }
    QByteArray firstLine() const { return m_firstLine; }
    // Standard output after the first line, as far as read.
    QByteArray output() const { return m_output; }
    // Standard error of a program that has ended.
    QByteArray errorOutput() { return m_process.readAllStandardError(); }

private:
    QTemporaryDir m_runtime;
    QString m_runtimePath = m_runtime.path();
    QProcess m_process;
    QByteArray m_firstLine;
    QByteArray m_output;
};
