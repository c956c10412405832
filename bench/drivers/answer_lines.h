#pragma once

#include <QByteArray>

// The answer lines the benchmarks write: ADC answers of all channels and register answers of
// all ports, alternating ("RD_ADCn=hhh\r", "RD_PORTx=hh\r"), with values that change from line
// to line; every line AnswerLineBytes long.
inline constexpr int AnswerLineBytes = 12;
QByteArray answerLines(int lines);
