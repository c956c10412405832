#pragma once

#include "board_model.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace QuorlinSim {

// The board's side of the line dialogue: turns received bytes into lines and each line into
// the board's answer bytes. No I/O; the caller passes the time in milliseconds.
class BoardSession
{
public:
    // Characters a line may hold; a longer one is discarded with "ERR".
    static constexpr qsizetype MaxLineLength = 64;

    // One finished line and what the board sends for it.
    struct Exchange
    {
        QByteArray request; // the line as kept, without its carriage return
        QByteArray echo; // the line sent back when echoing is on, else empty
        QByteArray reply; // the answer, line ends included
    };

    explicit BoardSession(BoardModel &model)
        : m_model(model)
    {
    }

    // Sends each received line back, before its answer.
    void setEcho(bool on) { m_echo = on; }
    // Ends answers with CR LF instead of a lone CR ("HELP" always uses CR LF).
    void setCrLf(bool on) { m_crLf = on; }

    // Takes received bytes; returns one exchange for each line they complete, in order.
    // Line feeds and other bytes outside 32..126 are dropped; an empty line is ignored.
    QList<Exchange> feed(QByteArrayView bytes, qint64 nowMs);

    // The answer to one complete line (without its carriage return).
    QByteArray answer(QByteArrayView line, qint64 nowMs);

    // The lines "HELP" answers, without their line ends.
    static QList<QByteArray> helpLines();

private:
    QByteArray ended(QByteArray line) const;

    BoardModel &m_model;
    QByteArray m_line;
    bool m_overlong = false;
    bool m_echo = false;
    bool m_crLf = false;
};

} // namespace QuorlinSim
