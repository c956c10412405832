#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/types.h>

typedef struct _XDisplay Display;

// Asks an X client's top-level window for a _NET_WM_PING and times the answer: the client
// answers from its event loop, so the round trip shows how long a person would wait for the
// window to react. Has its own display connection; use one instance per thread.
class WmPing
{
public:
    // Connects to $DISPLAY; isValid() tells whether that worked.
    WmPing();
    ~WmPing();
    WmPing(const WmPing &) = delete;
    WmPing &operator=(const WmPing &) = delete;

    bool isValid() const { return m_display != nullptr; }

    // The viewable top-level window of the process that takes _NET_WM_PING, or 0 once
    // timeoutMs have passed without one.
    unsigned long findWindow(pid_t pid, int timeoutMs);
    // Milliseconds until the window answered, or -1 when it did not within timeoutMs; -2
    // when *abandon became true first.
    double pingMs(unsigned long window, int timeoutMs, const std::atomic<bool> *abandon = nullptr);

private:
    unsigned long findIn(unsigned long window, pid_t pid, int depth);
    bool takesPing(unsigned long window);

    Display *m_display = nullptr;
    unsigned long m_root = 0;
    unsigned long m_wmProtocols = 0;
    unsigned long m_netWmPing = 0;
    unsigned long m_netWmPid = 0;
    long m_serial = 0;
};

// Pings a window over and over from its own thread (one ping in flight, the next one
// intervalMs after an answer) until stopped; a ping unanswered after timeoutMs counts as
// that long. The ping in flight when it is stopped counts not at all: the window's thread
// may be the one waiting for the stop, and cannot answer meanwhile.
class PingSampler
{
public:
    PingSampler(unsigned long window, int intervalMs = 20, int timeoutMs = 20000);
    ~PingSampler();

    void start();
    // Stops and returns the round trips in milliseconds.
    std::vector<double> stop();

private:
    void run();

    unsigned long m_window;
    int m_intervalMs;
    int m_timeoutMs;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::mutex m_mutex;
    std::vector<double> m_samples;
};
