/*
 * Measures how soon a window's client answers by sending it _NET_WM_PING messages and waiting for
 * the reply at the root window. WmPing finds a process's window and times single pings.
 * PingSampler repeats them between start and stop on its own thread, with an X connection made in
 * that thread. The atomic stop flag ends the series and the mutex guards the samples.
 */
#include "wm_ping.h"

#include "process_stats.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <poll.h>

WmPing::WmPing()
{
    // A null name takes the display from $DISPLAY. If that fails, m_display stays null, which
    // findWindow and pingMs test before using it.
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return;
    m_root = DefaultRootWindow(m_display);
    m_wmProtocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
    m_netWmPing = XInternAtom(m_display, "_NET_WM_PING", False);
    m_netWmPid = XInternAtom(m_display, "_NET_WM_PID", False);
    // The client sends its answer to the root window, for whoever selects the masks it
    // names: Qt names structure notify, other toolkits substructure notify.
    XSelectInput(m_display, m_root, StructureNotifyMask | SubstructureNotifyMask);
}

WmPing::~WmPing()
{
    if (m_display)
        XCloseDisplay(m_display);
}

bool WmPing::takesPing(unsigned long window)
{
    Atom *protocols = nullptr;
    int count = 0;
    bool found = false;
    if (XGetWMProtocols(m_display, window, &protocols, &count)) {
        for (int n = 0; n < count; ++n)
            found = found || protocols[n] == m_netWmPing;
        XFree(protocols);
    }
    return found;
}

// Searches the children of window and depth levels below them. From the root with depth 1 it also
// reaches a client that a window manager has put inside a frame.
unsigned long WmPing::findIn(unsigned long window, pid_t pid, int depth)
{
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
        return 0;
    unsigned long found = 0;
    for (unsigned int n = 0; n < count && !found; ++n) {
        const Window child = children[n];
        XWindowAttributes attributes {};
        if (!XGetWindowAttributes(m_display, child, &attributes))
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        if (attributes.map_state == IsViewable
            && XGetWindowProperty(m_display, child, m_netWmPid, 0, 1, False, XA_CARDINAL, &type,
                   &format, &items, &after, &data)
                == Success
            && data) {
            // Xlib hands out 32-bit properties as an array of long, also where long has 64 bits,
            // hence the cast.
            const bool same = items == 1 && pid_t(*reinterpret_cast<unsigned long *>(data)) == pid;
            XFree(data);
            // A window of the right process that does not take pings is passed over, and the
            // search goes on among its children.
            if (same && takesPing(child))
                found = child;
        }
        if (!found && depth > 0)
            found = findIn(child, pid, depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}

unsigned long WmPing::findWindow(pid_t pid, int timeoutMs)
{
    if (!m_display)
        return 0;
    const double end = ProcessStats::now() + timeoutMs / 1000.0;
    do {
        // Without a window manager the top-level windows are the root's children.
        if (const unsigned long window = findIn(m_root, pid, 1))
            return window;
        poll(nullptr, 0, 50);
    } while (ProcessStats::now() < end);
    return 0;
}

double WmPing::pingMs(unsigned long window, int timeoutMs, const std::atomic<bool> *abandon)
{
    if (!m_display)
        return -1;
    // Tells this ping's answer from a late one: if ping 7 timed out and its answer arrives during
    // ping 8, it carries 7 and is dropped.
    const long serial = ++m_serial;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = m_wmProtocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(m_netWmPing);
    event.xclient.data.l[1] = serial;
    event.xclient.data.l[2] = long(window);
    const double sent = ProcessStats::now();
    XSendEvent(m_display, window, False, NoEventMask, &event);
    // Without the flush the message could stay in Xlib's buffer while the clock runs.
    XFlush(m_display);
    const double end = sent + timeoutMs / 1000.0;
    for (;;) {
        // Empties Xlib's own queue before poll, since events already read from the socket would
        // not wake it.
        while (XPending(m_display) > 0) {
            XEvent answer {};
            XNextEvent(m_display, &answer);
            if (answer.type == ClientMessage && answer.xclient.message_type == m_wmProtocols
                && answer.xclient.data.l[0] == long(m_netWmPing)
                && answer.xclient.data.l[1] == serial)
                return (ProcessStats::now() - sent) * 1000.0;
        }
        // -2 marks an abandoned ping, apart from -1 for one that timed out.
        if (abandon && *abandon)
            return -2;
        const double left = end - ProcessStats::now();
        if (left <= 0)
            return -1;
        pollfd p { ConnectionNumber(m_display), POLLIN, 0 };
        // Looks at the abandon flag at least every 10 ms.
        const int waitMs = int(left * 1000.0) + 1;
        ::poll(&p, 1, abandon ? std::min(waitMs, 10) : waitMs);
    }
}

PingSampler::PingSampler(unsigned long window, int intervalMs, int timeoutMs)
    : m_window(window)
    , m_intervalMs(intervalMs)
    , m_timeoutMs(timeoutMs)
{
}

PingSampler::~PingSampler()
{
    // Destroying a thread that is still joinable would end the program.
    stop();
}

void PingSampler::start()
{
    // Reset before the thread starts, or run would leave its loop at once. The samples need no
    // lock here because a previous series must already have been stopped.
    m_stop = false;
    m_samples.clear();
    m_thread = std::thread([this] { run(); });
}

std::vector<double> PingSampler::stop()
{
    // Set before the join: a ping under way sees the flag within about 10 ms instead of using up
    // its timeout.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    return m_samples;
}

void PingSampler::run()
{
    WmPing ping;
    if (!ping.isValid())
        return;
    while (!m_stop) {
        const double ms = ping.pingMs(m_window, m_timeoutMs, &m_stop);
        // A ping cut short by stop says nothing about the window and leaves no sample.
        if (ms == -2)
            break;
        {
            std::lock_guard lock(m_mutex);
            // A ping without an answer counts as the full timeout, so a hanging window raises the
            // percentiles instead of vanishing from them.
            m_samples.push_back(ms < 0 ? double(m_timeoutMs) : ms);
        }
        ::poll(nullptr, 0, m_intervalMs);
    }
}
