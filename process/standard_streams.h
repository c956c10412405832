#pragma once

namespace Quorlin {

// Gives each of standard input, output and error that the program was started without
// (`quorlin 2>&-`) /dev/null in its place, before anything else is opened. Otherwise the
// next descriptor opened takes that number: the display's connection, say, which then gets
// every diagnostic written to standard error mixed into its requests, and hangs. A stream
// that cannot be given (no /dev/null) stays missing.
void openMissingStandardStreams();

// Lets a write to a standard stream whose reader has ended (`quorlin 2>&1 | head -c1`, a log
// viewer closed) fail, as one to a full disk or a closed terminal does, instead of ending
// the program at once by SIGPIPE with its port, its lock and its COM link left behind.
void ignoreBrokenPipes();

} // namespace Quorlin
