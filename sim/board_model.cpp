#include "board_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace QuorlinSim {

namespace {

// The default of the channel that is meant to be set from the command line.
constexpr int Channel7Default = 256;

// Position 0.0 up to (not including) 1.0 within a period.
double phase(qint64 ms, qint64 periodMs)
{
    const qint64 m = ((ms % periodMs) + periodMs) % periodMs;
    return double(m) / double(periodMs);
}

int scaled(double fraction)
{
    return std::clamp(int(std::lround(fraction * BoardModel::AdcMax)), 0, BoardModel::AdcMax);
}

// A fixed pseudo-random value for each 100 ms slot, so noise is the same at the same time.
int noiseAt(qint64 ms)
{
    quint64 x = quint64(ms / 100) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    return int(x % quint64(BoardModel::AdcMax + 1));
}

} // namespace

int BoardModel::portIndex(char letter)
{
    const auto *it = std::find(PortLetters.begin(), PortLetters.end(), letter);
    return it == PortLetters.end() ? -1 : int(it - PortLetters.begin());
}

quint8 BoardModel::inputLevels(int port, qint64 ms)
{
    if (port == 0) {
        const qint64 step = std::max<qint64>(ms, 0) / RunningLightStepMs;
        return quint8(1u << (step % 8));
    }
    return FixedInputs.at(port);
}

quint8 BoardModel::readPort(int port, qint64 ms) const
{
    const quint8 out = m_ddr.at(port);
    return quint8((m_port.at(port) & out) | (inputLevels(port, ms) & ~out));
}

int BoardModel::adc(int channel, qint64 ms) const
{
    const int pinned = m_pinned.at(channel);
    return pinned >= 0 ? pinned : adcSignal(channel, ms);
}

void BoardModel::pinAdc(int channel, int value)
{
    m_pinned.at(channel) = std::clamp(value, 0, AdcMax);
}

int BoardModel::adcSignal(int channel, qint64 ms)
{
    switch (channel) {
    case 0: // sine, 4 s
        return scaled(0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * phase(ms, 4000)));
    case 1: { // triangle, 3 s
        const double p = phase(ms, 3000);
        return scaled(p < 0.5 ? 2.0 * p : 2.0 - 2.0 * p);
    }
    case 2: // sawtooth, 2 s
        return scaled(phase(ms, 2000));
    case 3: // square, 2 s
        return phase(ms, 2000) < 0.5 ? AdcMax : 0;
    case 4:
        return noiseAt(ms);
    case 5:
        return 512;
    case 6: // slow ramp, 20 s
        return scaled(phase(ms, 20000));
    default:
        return Channel7Default;
    }
}

} // namespace QuorlinSim
