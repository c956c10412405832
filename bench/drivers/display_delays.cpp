#include "display_delays.h"

std::vector<double> displayDelaysMs(
    const std::vector<ShownAt> &values, const std::vector<ShownAt> &paints, qint64 *unshown)
{
    std::vector<double> delays;
    delays.reserve(values.size());
    qint64 missing = 0;
    // A paint that fails a value (too early or too old) fails every later value as well,
    // since those come later and are newer still: the search never goes back.
    size_t p = 0;
    for (const ShownAt &value : values) {
        while (p < paints.size() && (paints[p].t < value.t || paints[p].seq < value.seq))
            ++p;
        if (p == paints.size()) {
            ++missing;
            continue;
        }
        delays.push_back((paints[p].t - value.t) * 1000.0);
    }
    if (unshown)
        *unshown = missing;
    return delays;
}
