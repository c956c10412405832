#pragma once

#include <QtGlobal>

#include <vector>

// One value that reached a display's source, or one paint of that display: when (seconds on
// any one clock) and which value, as a sequence number that grows with every new value. A
// paint that shows no value yet has a sequence number below any value's.
struct ShownAt
{
    double t = 0;
    qint64 seq = -1;
};

// How long each value waited for the first paint that showed it or a newer one, in
// milliseconds. Both lists in time order, the values' numbers growing with time. Values that
// no paint showed are left out and counted in unshown.
std::vector<double> displayDelaysMs(
    const std::vector<ShownAt> &values, const std::vector<ShownAt> &paints, qint64 *unshown);

// Which value a paint showed, from what it showed: the newest value at or before the paint
// that carried that text, searched back over at most lookBack values; -1 when none did. values
// in time order; text(i) is what value i shows as.
template<class TextOf, class Text>
qint64 shownValue(const std::vector<ShownAt> &values, double paintT, const Text &shown,
    TextOf textOf, qsizetype lookBack = 4096)
{
    // The values written by the time of the paint.
    qsizetype hi = qsizetype(values.size());
    qsizetype lo = 0;
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (values[size_t(mid)].t <= paintT)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (qsizetype i = lo - 1; i >= 0 && i >= lo - lookBack; --i) {
        if (textOf(i) == shown)
            return values[size_t(i)].seq;
    }
    return -1;
}
