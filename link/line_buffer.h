#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Assembles received bytes into lines: bytes 32 to 126 are kept, a carriage return ends the
// line, every other byte is dropped. A line may span several feeds and one feed may complete
// several lines; an empty line is never handed on.
class LineBuffer
{
public:
    // Printable bytes beyond this many before the next carriage return are discarded.
    static constexpr qsizetype MaxLength = 4096;

    // Calls onLine(QByteArrayView) for every non-empty line that the bytes complete, in order.
    template<typename OnLine> void feed(QByteArrayView bytes, OnLine &&onLine)
    {
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            if (b >= 32 && b <= 126) {
                if (m_line.size() < MaxLength)
                    m_line.append(c);
            } else if (b == 13) {
                if (!m_line.isEmpty()) {
                    onLine(QByteArrayView(m_line));
                    m_line.resize(0);
                }
            }
        }
    }

    // The characters received since the last carriage return.
    QByteArrayView pending() const { return m_line; }
    void clear() { m_line.clear(); }

private:
    QByteArray m_line;
};
