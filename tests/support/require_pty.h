#pragma once

#include <QString>
#include <QTest>

// Skips the test, saying why, when the fixture got no pseudo-terminal.
#define REQUIRE_PTY(pty)                                                                           \
    do {                                                                                           \
        if (!(pty).isValid())                                                                      \
            QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + (pty).error()));             \
    } while (false)
