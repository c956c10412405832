#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

class QRandomGenerator;

namespace QuorlinSim {

// A disturbed line: bytes a receiver must drop (LF, TAB, NUL, 127 and above) are mixed into
// the text, and the text is cut into a few pieces to be written one after the other.
// Dropping every byte outside 32..126 except the carriage return gives the text back.
QList<QByteArray> noisyPieces(QByteArrayView text, QRandomGenerator &random);

} // namespace QuorlinSim
