#pragma once

#include <QString>

namespace Quorlin {

// Text from outside (a typed name, a link target, a sysfs string, a process name) made fit
// to be shown on one line: control and direction-changing characters become U+FFFD, and
// beyond maxChars it ends in an ellipsis.
QString displayText(const QString &text, int maxChars = 64);

} // namespace Quorlin
