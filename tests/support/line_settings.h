#pragma once

// The line settings a terminal device has now, as the kernel holds them; any rate, standard
// or not, is read back as a number.
struct LineSettings
{
    bool valid = false;
    int baud = 0;
    // The rate the device receives at, which may differ from the one it sends at.
    int inputBaud = 0;
    int dataBits = 0;
    bool parity = false;
    int stopBits = 0;
    bool hardwareFlow = false;
    bool softwareFlow = false;
};

// The settings of the open terminal fd; valid false when they cannot be read.
LineSettings readLineSettings(int fd);
