#pragma once

#include "answer_lines.h"
#include "bench_pty.h"
#include "event_loop.h"
#include "flood_writer.h"

#include "ui/Main_Form.h"

#include <QByteArray>
#include <QString>

#include <memory>

// What the in-process drivers share: the main window shown and activated with its port open
// on a pseudo-terminal, and the answer lines they write into it.

inline constexpr int LineBytes = AnswerLineBytes;

// The window as the program shows it, activated so that its start-up steps have run.
bool showActivated(TForm1 &form);

// Whether the window shows what the last line of each channel and port in the first
// `written` lines of the endless flood left, once each display has been in view (a display out
// of view takes its newest value only when it comes into view).
// flood is the pattern of answerLines() the writer repeats.
bool finalStateExact(TForm1 &form, const QByteArray &flood, qint64 written);

// A shown, activated window with its port open on a pseudo-terminal, the receive log on
// and the given page in view; all ADC channels are checked so that their values show.
struct OpenWindow
{
    BenchPty pty;
    std::unique_ptr<TForm1> form;
    QString error;

    bool open(int page, bool receiveLog = true);
};
