#pragma once

#include <QtGlobal>

#include <array>

namespace Quorlin {

// The bits of a register byte, one box each in its row.
inline constexpr int RegisterBitCount = 8;

// The boxes of a register row: element i is bit i, of weight 2 to the power i.
using RegisterBits = std::array<bool, RegisterBitCount>;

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
