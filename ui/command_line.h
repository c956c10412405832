#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Quorlin {
struct PortInfo;
}

// The options Quorlin answers before it opens a window, and so without a display.
namespace CommandLine {

enum class Request {
    // Start the window; every argument that is none of the options below is ignored.
    Window,
    Help,
    Version,
    ListPorts,
};

// What the arguments (without the program name) ask for: the first of the options counts.
Request parse(const QStringList &arguments);

// The text each option prints.
QString helpText();
QString versionText();
// The twenty COM names in English, one a row: name, device (and where a link leads),
// present or absent, and for a USB adapter its product and serial number.
QString portTableText(const QList<Quorlin::PortInfo> &table);

// Answers an option on standard output and returns the exit code; nothing for the window.
std::optional<int> answer(int argc, char *argv[]);

} // namespace CommandLine
