/*
 * Builds the disturbed bytes whole and cuts them up afterwards; every choice is drawn from the
 * caller's generator, so equally seeded generators give equal pieces for equal calls.
 */
#include "line_noise.h"

#include <QRandomGenerator>

#include <array>

namespace QuorlinSim {

QList<QByteArray> noisyPieces(QByteArrayView text, QRandomGenerator &random)
{
    static constexpr std::array<char, 6> junk = { '\n', '\t', '\0', '\x7f', '\x80', '\xff' };
    QByteArray noisy;
    for (const char c : text) {
        if (random.bounded(4) == 0)
            noisy.append(junk[random.bounded(int(junk.size()))]);
        noisy.append(c);
    }
    if (random.bounded(2) == 0)
        noisy.append(char(128 + random.bounded(128)));

    QList<QByteArray> pieces;
    const int count = 1 + random.bounded(3);
    qsizetype start = 0;
    // A cut takes at least one byte and may take the whole rest, so pieces are not empty and can
    // be fewer than count.
    for (int i = 1; i < count && start < noisy.size(); ++i) {
        const qsizetype len = 1 + random.bounded(noisy.size() - start);
        pieces.append(noisy.sliced(start, len));
        start += len;
    }
    if (start < noisy.size())
        pieces.append(noisy.sliced(start));
    return pieces;
}

} // namespace QuorlinSim
