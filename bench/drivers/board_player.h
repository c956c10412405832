#pragma once

#include <QByteArray>
#include <QString>

#include <thread>
#include <vector>

// Plays the board on a pseudo-terminal's master from a thread of its own: answers each
// request as soon as it has read it, every ADC and port read with a value that differs from
// the one before for that channel or port, and notes when each answer was written.
class BoardPlayer
{
public:
    // One answer to a read: which display shows it (displayOfAdc / displayOfPort), its number
    // among that display's answers (from 1), which gives its value (valueOf), and when its
    // write returned (ProcessStats::now()).
    struct Answer
    {
        double t = 0;
        int display = 0;
        qint64 seq = 0;
    };
    static constexpr int displayOfAdc(int channel) { return channel; }
    static constexpr int displayOfPort(int port) { return 8 + port; }
    static constexpr int DisplayCount = 8 + 11;
    // The value of a display's answer number seq, and the text its field shows for it.
    static int valueOf(int display, qint64 seq);
    static QString textOf(int display, int value);

    explicit BoardPlayer(int masterFd);
    ~BoardPlayer();
    BoardPlayer(const BoardPlayer &) = delete;
    BoardPlayer &operator=(const BoardPlayer &) = delete;

    bool start();
    void stop();
    // Every answer so far, in the order written; read only once stopped.
    const std::vector<Answer> &answers() const { return m_answers; }

private:
    void run();
    void answer(QByteArray request);

    int m_master = -1;
    int m_stop[2] = { -1, -1 };
    std::thread m_thread;
    std::vector<Answer> m_answers;
    qint64 m_count[DisplayCount] = {};
};
