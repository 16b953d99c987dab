#pragma once

// The points a recorder holds for one signal, kept so that a delivery costs what it adds:
// new points are written after the published ones into spare room of the same buffer,
// old ones are let go by moving the start, and the value extremes follow both moves.

#include "quorvane/chart/chart_types.h"

#include <cstddef>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace instruments::detail {

// Extremes of a sliding run of values: each side keeps, oldest first, the values that no
// later one beats, so its front is the extreme and adding or dropping a value costs O(1)
// amortised. Values that are not a number never count.
class RunningExtremes
{
public:
    void clear();
    void push(std::size_t index, double value);
    // Forgets the values at indices before `index`.
    void dropBefore(std::size_t index);
    double low() const;
    double high() const;

private:
    struct Entry
    {
        std::size_t index;
        double value;
    };
    struct Side
    {
        std::vector<Entry> entries;
        std::size_t head = 0;
    };
    template <typename Beats>
    static void pushTo(Side& side, Entry entry, Beats beats);
    static void dropFrom(Side& side, std::size_t index);

    Side m_low;
    Side m_high;
};

class HeldPoints
{
public:
    // Whether `list` is what this store last published (a list put there by anyone else
    // makes the store start again from it).
    bool holds(const chart::SeriesData& list) const { return m_published && m_published == list; }
    // Starts again from a copy of `list`.
    void adopt(const chart::SeriesData& list);
    std::span<const double> points() const;
    // Keeps the held values [from, to) and adds `fresh` after them.
    void keepAndAppend(std::size_t from, std::size_t to, std::span<const double> fresh);
    // Lets go of the first `count` values.
    void dropFront(std::size_t count);
    // The held points as a list that never changes; the same object until the next change.
    const chart::SeriesData& published();
    // The lowest and highest value held (infinity and minus infinity when none).
    double low() const { return m_extremes.low(); }
    double high() const { return m_extremes.high(); }

    // The gap threshold the held points are known to be free of gaps for (none: not known).
    double checkedGapUs = std::numeric_limits<double>::quiet_NaN();

private:
    void rebuild(std::span<const double> kept, std::span<const double> fresh);

    std::shared_ptr<std::vector<double>> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    RunningExtremes m_extremes;
    chart::SeriesData m_published;
};

} // namespace instruments::detail
