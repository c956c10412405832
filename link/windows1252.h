#pragma once

#include <QByteArray>
#include <QStringView>

namespace Quorlin {

// A line as it goes out: each character as its byte in Windows-1252, the code page the
// board's texts are given in, and "?" for a character that has none (one for a pair of
// surrogates).
QByteArray toWindows1252(QStringView text);

} // namespace Quorlin
