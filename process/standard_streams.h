#pragma once

namespace Quorlin {

// Gives each of standard input, output and error that the program was started without
// (`quorlin 2>&-`) /dev/null in its place, before anything else is opened. Otherwise the
// next descriptor opened takes that number: the display's connection, say, which then gets
// every diagnostic written to standard error mixed into its requests, and hangs. A stream
// that cannot be given (no /dev/null) stays missing.
void openMissingStandardStreams();

} // namespace Quorlin
