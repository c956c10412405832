/*
 * Handles the options that print a text and end the program. answer() decodes the arguments, lets
 * parse() pick one request, builds the matching text and writes it to standard output, and the
 * success of that write becomes the exit code. An empty optional tells the caller to go on and
 * start the window. The functions share no state, so parse() and the text builders can be called
 * on their own.
 */
#include "ui/command_line.h"

#include "serial/display_text.h"
#include "serial/port_info.h"

#include <QFile>

#include <algorithm>
#include <cstdio>

namespace CommandLine {

using Quorlin::PortInfo;

// Compares whole arguments, case included: "foo --version --help" skips foo and gives Version,
// while "--HELP" or "--version=1" matches nothing and ends in Window.
Request parse(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return Request::Help;
        if (argument == QLatin1String("--version"))
            return Request::Version;
        if (argument == QLatin1String("--list-ports"))
            return Request::ListPorts;
    }
    return Request::Window;
}

QString helpText()
{
    return QStringLiteral(
        "Usage: quorlin [--list-ports | --help | --version]\n"
        "Terminal for the myAVR-MK3 board on a serial port: opens COM1 to COM20,\n"
        "shows and flips the board's port registers, polls its ADC channels and sends\n"
        "lines by hand.\n"
        "\n"
        "  --list-ports  print COM1 to COM20 with their devices, whether each is present,\n"
        "                and a USB adapter's product and serial number, then exit\n"
        "  -h, --help    print this help and exit\n"
        "  --version     print the version and exit\n"
        "\n"
        "Without an option the window opens; other arguments are ignored (Qt's own, such\n"
        "as -platform, are taken by Qt). COMn is $XDG_RUNTIME_DIR/quorlin/COMn where that\n"
        "exists, else COM1-4 /dev/ttyS0-3, COM5-12 /dev/ttyUSB0-7 and COM13-20\n"
        "/dev/ttyACM0-7. SIGINT, SIGTERM and SIGHUP end it as closing its window does\n"
        "(exit code 0): the port closes and its lock goes.\n");
}

QString versionText()
{
    return QStringLiteral("quorlin " QUORLIN_VERSION "\n");
}

QString portTableText(const QList<PortInfo> &table)
{
    // The first pass only collects the device texts and their greatest length, since no row can be
    // padded before the widest is known. Each entry appends exactly one text, so devices[row]
    // belongs to table[row].
    QStringList devices;
    qsizetype width = 0;
    for (const PortInfo &info : table) {
        QString device = Quorlin::displayText(info.device, 200);
        if (info.isLink)
            device += QLatin1String(" -> ") + Quorlin::displayText(info.linkTarget, 200);
        width = std::max(width, device.size());
        devices.append(device);
    }
    QString text;
    for (qsizetype row = 0; row < table.size(); ++row) {
        const PortInfo &info = table[row];
        QString state = QStringLiteral("absent");
        if (info.present)
            state = info.refusal == Quorlin::DeviceRefusal::None ? QStringLiteral("present")
                                                                 : QStringLiteral("no port");
        // With "/dev/ttyUSB0" as the widest device (12 characters), the columns take 6 and 14, so
        // the state starts after 20 characters.
        QString line = info.comName.leftJustified(6) + devices[row].leftJustified(width + 2)
            + state.leftJustified(9);
        QStringList adapter;
        // The manufacturer stands in only when the product is empty; with both empty the name is
        // left out.
        const QString name = info.product.isEmpty() ? info.manufacturer : info.product;
        if (!name.isEmpty())
            adapter.append(Quorlin::displayText(name));
        if (!info.serial.isEmpty())
            adapter.append(QStringLiteral("serial ") + Quorlin::displayText(info.serial));
        // Without adapter details the join is empty, and trimmed() removes the padding left after
        // the state.
        line += adapter.join(QLatin1String(", "));
        text += line.trimmed() + QLatin1Char('\n');
    }
    return text;
}

std::optional<int> answer(int argc, char *argv[])
{
    QStringList arguments;
    // Starts at 1 because argv[0] is the program's name, which parse() does not expect.
    for (int i = 1; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    QString text;
    switch (parse(arguments)) {
    case Request::Window:
        return std::nullopt;
    case Request::Help:
        text = helpText();
        break;
    case Request::Version:
        text = versionText();
        break;
    case Request::ListPorts:
        text = portTableText(Quorlin::portTable());
        break;
    }
    const QByteArray bytes = text.toLocal8Bit();
    // fwrite() may only fill the buffer, so an error such as a full disk can first show in
    // fflush(). Both must succeed for exit code 0.
    const bool written
        = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size())
        && std::fflush(stdout) == 0;
    return written ? 0 : 1;
}

} // namespace CommandLine
