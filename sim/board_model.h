#pragma once

#include <QtGlobal>

#include <array>

namespace QuorlinSim {

// The simulated board's hardware: the data-direction and port registers of ports A to L
// (no I), the levels on the input pins and the eight ADC channels, all as functions of a
// time in milliseconds that the caller passes in, so the same time always reads the same.
class BoardModel
{
public:
    static constexpr int PortCount = 11;
    static constexpr int AdcChannelCount = 8;
    static constexpr int AdcMax = 1023;
    // The ports in order; there is no port I.
    static constexpr std::array<char, PortCount> PortLetters
        = { 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'J', 'K', 'L' };
    // The levels on the input pins of ports B to L; port A runs a light instead.
    static constexpr std::array<quint8, PortCount> FixedInputs
        = { 0x00, 0x5A, 0xA5, 0xFF, 0x00, 0x0F, 0xF0, 0x55, 0xAA, 0x3C, 0xC3 };
    // How long the running light on port A stays on one pin.
    static constexpr qint64 RunningLightStepMs = 250;

    // The index 0..10 of an upper-case port letter, or -1 for anything else.
    static int portIndex(char letter);

    // The registers as last written, by port index; 00 at start.
    quint8 ddr(int port) const { return m_ddr.at(port); }
    void setDdr(int port, quint8 value) { m_ddr.at(port) = value; }
    quint8 portLatch(int port) const { return m_port.at(port); }
    void setPort(int port, quint8 value) { m_port.at(port) = value; }

    // The levels that the outside world puts on the pins of a port at a time.
    static quint8 inputLevels(int port, qint64 ms);
    // What reading the port register gives: output bits (data direction 1) as written,
    // input bits as the pins are driven.
    quint8 readPort(int port, qint64 ms) const;

    // The converted value 0..1023 of a channel at a time: its own signal, or the value it
    // was pinned to.
    int adc(int channel, qint64 ms) const;
    // Holds a channel at a constant value (limited to 0..1023) from now on.
    void pinAdc(int channel, int value);
    // The signal a channel follows when it is not pinned.
    static int adcSignal(int channel, qint64 ms);

private:
    std::array<quint8, PortCount> m_ddr = {};
    std::array<quint8, PortCount> m_port = {};
    std::array<int, AdcChannelCount> m_pinned = { -1, -1, -1, -1, -1, -1, -1, -1 };
};

} // namespace QuorlinSim
