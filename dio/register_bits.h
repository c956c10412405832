#pragma once

#include <QtGlobal>

#include <array>

namespace Quorlin {

// The boxes of a register row: element i is bit i, of weight 2 to the power i.
using RegisterBits = std::array<bool, 8>;

constexpr quint8 bitsToByte(const RegisterBits &bits)
{
    unsigned value = 0;
    for (unsigned i = 0; i < bits.size(); ++i) {
        if (bits[i])
            value |= 1u << i;
    }
    return quint8(value);
}

constexpr RegisterBits byteToBits(quint8 value)
{
    RegisterBits bits {};
    for (unsigned i = 0; i < bits.size(); ++i)
        bits[i] = (value >> i) & 1u;
    return bits;
}

} // namespace Quorlin
