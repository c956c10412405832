#pragma once

#include <QString>

class QLineEdit;
class QProgressBar;

// What a value display shows once a user brings it into view: its pages are put in front,
// with their change handlers held back so that nothing is sent, and put back afterwards. A
// display out of view takes its newest value only when it comes into view.
QString textInView(QLineEdit *field);
int valueInView(QProgressBar *bar);
