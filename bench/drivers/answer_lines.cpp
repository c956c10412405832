/*
 * Writes lines whose channel or port and value follow from the line number alone, so equal counts
 * give equal bytes.
 */
#include "answer_lines.h"

#include "link/protocol.h"

#include <cstdio>

QByteArray answerLines(int lines)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(lines) * AnswerLineBytes);
    for (int n = 0; n < lines; ++n) {
        char text[32];
        if (n % 2 == 0)
            std::snprintf(text, sizeof text, "RD_ADC%d=%03X\r", (n / 2) % Quorlin::AdcChannelCount,
                (n * 37) % 1024);
        else
            std::snprintf(text, sizeof text, "RD_PORT%c=%02X\r",
                Quorlin::PortLetters[(n / 2) % Quorlin::PortCount], (n * 53) % 256);
        // n = 2 gives "RD_ADC1=04A" and a CR, 12 bytes.
        bytes.append(text, AnswerLineBytes);
    }
    return bytes;
}
