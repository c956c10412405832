/*
 * Carries signals from the handler to the event loop through a non-blocking pipe: the handler
 * writes the number as one byte, the notifier wakes drain, and drain emits received for it. The
 * pipe and the saved actions are file-level because a signal handler is given no object, so
 * install refuses while another instance holds the pipe.
 */
#include "process/termination_signals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::array<int, 2> pipeFds = { -1, -1 };
constexpr std::array<int, 3> watched = { SIGINT, SIGTERM, SIGHUP };
// What each signal did before install(), for the destructor to put back; only the signals
// that were not ignored are caught.
std::array<struct sigaction, 3> before {};
std::array<bool, 3> caught {};

extern "C" void onSignal(int signalNumber)
{
    // The interrupted code may be about to look at errno, which write can change.
    const int saved = errno;
    const char b = char(signalNumber);
    // A full pipe already holds a wake-up; losing this byte loses nothing.
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &b, 1);
    errno = saved;
}

} // namespace

namespace Quorlin {

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    // The old actions go back before the pipe closes, or a late signal would write to a closed
    // descriptor.
    for (std::size_t i = 0; i < watched.size(); ++i) {
        if (caught[i])
            ::sigaction(watched[i], &before[i], nullptr);
        caught[i] = false;
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds = { -1, -1 };
}

bool TerminationSignals::install()
{
    if (m_notifier || pipeFds[0] >= 0)
        return false;
    if (::pipe2(pipeFds.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    m_notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action as the handler is entered; SA_RESTART lets many
    // interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (std::size_t i = 0; i < watched.size(); ++i) {
        if (::sigaction(watched[i], nullptr, &before[i]) != 0 || before[i].sa_handler == SIG_IGN)
            continue;
        caught[i] = ::sigaction(watched[i], &action, nullptr) == 0;
    }
    return true;
}

void TerminationSignals::drain()
{
    char b = 0;
    // The read fails once the pipe is empty, which ends the loop instead of blocking the event
    // loop.
    while (::read(pipeFds[0], &b, 1) == 1)
        emit received(int(static_cast<unsigned char>(b)));
}

} // namespace Quorlin
