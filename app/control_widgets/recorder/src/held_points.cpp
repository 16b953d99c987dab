#include "held_points.h"

#include <algorithm>
#include <cmath>

namespace instruments::detail {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Room for this many times the held values, so that a buffer is copied once for every
// two of its lengths added.
constexpr std::size_t kRoomFactor = 3;
constexpr std::size_t kSmallestRoom = 4096;
// Entries let go before the kept ones are moved down once they are this many.
constexpr std::size_t kCompactAfter = 1024;

} // namespace

void RunningExtremes::clear()
{
    m_low = {};
    m_high = {};
}

template <typename Beats>
void RunningExtremes::pushTo(Side& side, Entry entry, Beats beats)
{
    while (side.entries.size() > side.head && !beats(side.entries.back().value, entry.value))
        side.entries.pop_back();
    side.entries.push_back(entry);
}

void RunningExtremes::push(std::size_t index, double value)
{
    if (std::isnan(value))
        return;
    // An older value stays only when it is strictly more extreme.
    pushTo(m_low, {index, value}, [](double older, double newer) { return older < newer; });
    pushTo(m_high, {index, value}, [](double older, double newer) { return older > newer; });
}

void RunningExtremes::dropFrom(Side& side, std::size_t index)
{
    while (side.head < side.entries.size() && side.entries[side.head].index < index)
        ++side.head;
    if (side.head >= kCompactAfter && 2 * side.head >= side.entries.size()) {
        side.entries.erase(side.entries.begin(),
                           side.entries.begin() + static_cast<std::ptrdiff_t>(side.head));
        side.head = 0;
    }
}

void RunningExtremes::dropBefore(std::size_t index)
{
    dropFrom(m_low, index);
    dropFrom(m_high, index);
}

double RunningExtremes::low() const
{
    return m_low.head < m_low.entries.size() ? m_low.entries[m_low.head].value : kInf;
}

double RunningExtremes::high() const
{
    return m_high.head < m_high.entries.size() ? m_high.entries[m_high.head].value : -kInf;
}

void HeldPoints::adopt(const chart::SeriesData& list)
{
    const std::span<const double> values =
        list ? std::span<const double>(*list) : std::span<const double>();
    rebuild(values, {});
    m_published = list;
    checkedGapUs = std::numeric_limits<double>::quiet_NaN();
}

std::span<const double> HeldPoints::points() const
{
    if (!m_buffer)
        return {};
    return std::span<const double>(m_buffer->data() + m_begin, m_end - m_begin);
}

void HeldPoints::rebuild(std::span<const double> kept, std::span<const double> fresh)
{
    auto buffer = std::make_shared<std::vector<double>>();
    buffer->reserve(std::max(kSmallestRoom, kRoomFactor * (kept.size() + fresh.size())));
    buffer->insert(buffer->end(), kept.begin(), kept.end());
    buffer->insert(buffer->end(), fresh.begin(), fresh.end());
    m_buffer = std::move(buffer);
    m_begin = 0;
    m_end = m_buffer->size();
    m_extremes.clear();
    for (std::size_t i = 1; i < m_end; i += 2)
        m_extremes.push(i, (*m_buffer)[i]);
    m_published.reset();
}

void HeldPoints::keepAndAppend(std::size_t from, std::size_t to, std::span<const double> fresh)
{
    const std::size_t held = m_end - m_begin;
    to = std::min(to, held);
    from = std::min(from, to);
    // Values after the published ones may be written: no list covers them. Values that a
    // list covers are never written again, so an end kept short starts a new buffer.
    if (m_buffer && to == held && m_end == m_buffer->size() &&
        m_buffer->size() + fresh.size() <= m_buffer->capacity()) {
        m_begin += from;
        m_extremes.dropBefore(m_begin);
        const std::size_t first = m_end;
        m_buffer->insert(m_buffer->end(), fresh.begin(), fresh.end());
        m_end = m_buffer->size();
        // Pairs start at even offsets from the start of the buffer's run.
        for (std::size_t i = first + 1; i < m_end; i += 2)
            m_extremes.push(i, (*m_buffer)[i]);
        m_published.reset();
        return;
    }
    const auto all = points();
    rebuild(all.subspan(from, to - from), fresh);
}

void HeldPoints::dropFront(std::size_t count)
{
    if (count == 0)
        return;
    m_begin = std::min(m_end, m_begin + count);
    m_extremes.dropBefore(m_begin);
    m_published.reset();
}

const chart::SeriesData& HeldPoints::published()
{
    if (!m_published) {
        if (m_buffer)
            m_published = std::make_shared<const chart::SeriesValues>(
                m_buffer, m_buffer->data() + m_begin, m_end - m_begin);
        else
            m_published = chart::makeSeriesData({});
    }
    return m_published;
}

} // namespace instruments::detail
