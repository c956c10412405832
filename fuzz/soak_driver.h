#pragma once

#include "ui/start_entries.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QProcess;
class TForm1;

// Plays the user of a shown main window against the board simulator for the soak runs:
// cables pulled while the ADC page polls, and polling for a long time. Every message box
// that opens is counted and closed.
class SoakDriver : public QObject
{
    Q_OBJECT
public:
    // One pulled cable: whether the port opened, boxes shown, CPU seconds used in the second
    // after the loss, whether the window ended with its port closed, and whether a step never
    // finished.
    struct PullResult
    {
        bool opened = false;
        int boxes = 0;
        double cpuSeconds = 0;
        bool closed = false;
        bool hung = false;
        QString note;
    };

    // Long polling: resident memory after the warm-up and at the end, answers applied, CPU
    // seconds used, and what went wrong if anything did.
    struct PollResult
    {
        qint64 rssStartKb = 0;
        qint64 rssEndKb = 0;
        qint64 answers = 0;
        double cpuSeconds = 0;
        int boxes = 0;
        bool ok = false;
        QString note;
    };

    // Polling against a board that stops reading now and then: boxes shown (there must be
    // none), ticks that found the queue full and how many times it filled, the most the
    // queue held against what it may hold, the answers
    // applied in the service window after each stall, resident memory at the start and the
    // end, and the longest and the 99th percentile round trip of a _NET_WM_PING.
    struct StallResult
    {
        int boxes = 0;
        qint64 fullTicks = 0;
        int fullEpisodes = 0;
        qsizetype queuePeakBytes = 0;
        qsizetype queueCapacity = 0;
        QList<qint64> answersAfterStall;
        qint64 rssStartKb = 0;
        qint64 rssEndKb = 0;
        double pingMaxMs = -1;
        double pingP99Ms = -1;
        bool ok = false;
        QString note;
    };

    // boardProgram: the quorlin-board executable; com: the COM number it offers (1..20).
    SoakDriver(const QString &boardProgram, int com, QObject *parent = nullptr);
    ~SoakDriver() override;

    // Starts the simulator with --unplug-after and waits for the loss and the second after.
    PullResult pull(double unplugAfterSeconds);
    // Polls all eight channels every 25 ms with the logs off for the given time.
    PollResult poll(int seconds, int warmUpSeconds = 5);
    // The same against a simulator that stops reading for stallFor seconds in every
    // stallEvery, the first stall after stallEvery - stallFor seconds of service.
    StallResult stall(int seconds, double stallFor, double stallEvery);

    // Resident memory of this process in KiB.
    static qint64 residentKb();
    // CPU time this process has used, in seconds.
    static double cpuSeconds();

private:
    bool startBoard(QProcess &board, const QStringList &extra, QString &note);
    void stopBoard(QProcess &board);
    // Opens the board's port from the page "COM-Settings" at the baud entry given, and shows
    // the page "ADC".
    bool openBoardPort(int baudEntry = Quorlin::StartEntry.baud);
    void pollEveryChannel(bool logs);
    // Runs the event loop until done() holds or ms have passed.
    template<typename Done> bool waitFor(Done done, int ms);
    static void processEventsFor(int ms);
    void closeBoxes();

    QString m_boardProgram;
    int m_com = 1;
    std::unique_ptr<TForm1> m_form;
    QTimer m_boxTimer;
    int m_boxes = 0;
    qint64 m_lines = 0;
};
