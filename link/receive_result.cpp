/*
 * Walks the answers in order and lets a later one overwrite an earlier one, leaving displays
 * without an answer empty.
 */
#include "link/receive_result.h"

namespace Quorlin {

NewestValues newestValues(const std::vector<Answer> &answers)
{
    NewestValues newest;
    for (const Answer &answer : answers) {
        // Port and channel index the arrays unchecked, so both must be in range.
        if (const auto *reg = std::get_if<RegisterAnswer>(&answer))
            (reg->reg == Register::DDR ? newest.ddr : newest.port)[reg->port] = reg->value;
        else if (const auto *adc = std::get_if<AdcAnswer>(&answer))
            newest.adc[adc->channel] = adc->value;
    }
    return newest;
}

} // namespace Quorlin
