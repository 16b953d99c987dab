/*
 * Answers the listeners of a signal, block by block, with the newest value or with the min, max,
 * avg or rms of a window. add() turns the listeners into a short list of distinct widths,
 * sizeRing() makes the library's ring suit the block, and computeWindows() hands the samples over
 * and returns the statistics. The width from libraryWindow() is the key that links a listener to
 * its result. Once the library proves unusable, act listeners still get values and the window
 * listeners an empty result.
 */
#include "quorvane_m/signals/signal_statistics.h"

#include "signal_worker_log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <set>

namespace signals_feature {

namespace {

constexpr std::int32_t kActWindow = -2;
constexpr std::int32_t kOffWindow = -1;
// A rate this much away from the one the ring was sized for sizes it anew.
constexpr double kRateTolerance = 0.01;

// Once per run: every worker of a missing library would say the same.
void reportUnusableLibrary(const std::exception& error)
{
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true))
        qCWarning(lcSignalWorker) << "Statistics without the math library:" << error.what();
}

} // namespace

SignalStatistics::SignalStatistics(std::string libraryFileName)
    : m_bindings(std::move(libraryFileName))
{}

SignalStatistics::~SignalStatistics() = default;

// Fits a window into the library's 32 bits: one above the range becomes the largest width, one
// below it counts as off, and act becomes -2 whatever its window.
std::int32_t SignalStatistics::libraryWindow(common::DataType type, std::int64_t window)
{
    if (type == common::DataType::act)
        return kActWindow;
    if (window > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (window < std::numeric_limits<std::int32_t>::min())
        return kOffWindow;
    return static_cast<std::int32_t>(window);
}

void SignalStatistics::addNewListener(const std::string& instrumentId, common::DataType type,
                                      std::int64_t window)
{
    m_listeners[instrumentId] = {type, window};
}

void SignalStatistics::removeListener(const std::string& instrumentId)
{
    m_listeners.erase(instrumentId);
}

math::WindowWidths SignalStatistics::windowWidths(int& used) const
{
    math::WindowWidths widths;
    widths.fill(kOffWindow);
    used = 0;
    for (const auto& [id, listener] : m_listeners) {
        // When the slots are full, further listeners get no width of their own; add() still serves
        // them if their width is already in the list.
        if (used == static_cast<int>(widths.size()))
            break;
        const std::int32_t width = libraryWindow(listener.first, listener.second);
        if (std::find(widths.begin(), widths.begin() + used, width) == widths.begin() + used)
            widths[used++] = width;
    }
    return widths;
}

// Gives samples per unit of time, or 0 if the block cannot tell. Five timed samples spanning 4000
// units make four steps, so 4 / 4000 = 0.001.
double SignalStatistics::sampleRate(const common::SignalBatch& block)
{
    const std::size_t n = block.sampleCount();
    if (!block.interleaved() && !block.times()) {
        return block.delta() > 0 ? 1.0 / block.delta() : 0.0;
    }
    if (n < 2)
        return 0.0;
    const double span = block.timeAt(n - 1) - block.timeAt(0);
    return span > 0 ? static_cast<double>(n - 1) / span : 0.0;
}

std::uint64_t SignalStatistics::ringCapacity() const
{
    return m_packetArray ? m_packetArray->ringCapacity() : 0;
}

bool SignalStatistics::sizeRing(const common::SignalBatch& block, const math::WindowWidths& widths)
{
    if (m_libraryUnusable)
        return false;
    const std::int32_t widest = *std::max_element(widths.begin(), widths.end());
    const double measured = sampleRate(block);
    // A block that shows no rate, such as a single timed sample, falls back on the last one and so
    // does not count as a change of rate.
    const double rate = measured > 0 ? measured : m_sizedRate;
    const std::uint64_t blockDoubles = 2 * static_cast<std::uint64_t>(block.sampleCount());
    // Times of real devices jitter a little: only a clear change of rate re-sizes.
    const bool rateChanged = std::abs(rate - m_sizedRate) > kRateTolerance * m_sizedRate;
    if (m_packetArray && widest == m_sizedWidest && !rateChanged && blockDoubles <= m_sizedBlock)
        return true;
    // For 100 samples blockDoubles is 200 and roomBlock at least 400, so later blocks of up to 200
    // samples do not size the ring again.
    try {
        // Room for blocks up to twice this one, and for the tolerated rate.
        const std::uint64_t roomBlock = std::max(2 * blockDoubles, m_sizedBlock);
        const std::uint64_t capacity = m_bindings.packet_array_ring_capacity(
            widths.data(), rate * (1 + kRateTolerance), roomBlock, 0);
        // If the library gives the same capacity, the ring stays and just the figures below are
        // renewed.
        if (!m_packetArray || capacity != m_packetArray->ringCapacity()) {
            auto sized = std::make_unique<math::PacketArray>(m_bindings, capacity);
            if (m_packetArray) {
                // The new array gets the windows and then the old blocks, so that the earlier
                // samples are carried over; the old array must live until they have been read.
                sized->setWindows(widths);
                sized->adoptBlocksOf(*m_packetArray);
            }
            m_packetArray = std::move(sized);
        }
        m_sizedWidest = widest;
        m_sizedRate = rate;
        m_sizedBlock = roomBlock;
        return true;
    } catch (const math::MathLibraryError& error) {
        // Later rounds stop at the top of this method and do not try the library again.
        m_libraryUnusable = true;
        m_packetArray.reset();
        reportUnusableLibrary(error);
        return false;
    }
}

// Call it after sizeRing() has returned true, since that is what guarantees an array. The block is
// written as time and value pairs straight into the array's own buffer.
std::map<std::int64_t, math::Stat>
SignalStatistics::computeWindows(const common::SignalBatch& block, const math::WindowWidths& widths)
{
    m_packetArray->setWindows(widths);
    const std::size_t n = block.sampleCount();
    double* out = m_packetArray->reserve(2 * n);
    const auto values = block.values();
    if (block.interleaved()) {
        std::copy_n(values.begin(), 2 * n, out);
    } else if (const auto times = block.times(); times && times->size() >= n) {
        for (std::size_t i = 0; i < n; ++i) {
            out[2 * i] = (*times)[i];
            out[2 * i + 1] = values[i];
        }
    } else {
        const double start = block.start();
        const double delta = block.delta();
        for (std::size_t i = 0; i < n; ++i) {
            // With start 100 and delta 10, sample 2 gets the time 120.
            out[2 * i] = static_cast<double>(i) * delta + start;
            out[2 * i + 1] = values[i];
        }
    }
    return m_packetArray->addReserved(2 * n);
}

WorkerReply SignalStatistics::add(const std::optional<common::SignalBatch>& block)
{
    WorkerReply reply;
    if (!block || block->isEmpty())
        return reply;

    int used = 0;
    const math::WindowWidths widths = windowWidths(used);
    // With act listeners alone no width is positive, and the library is not even opened.
    const bool anyWindow =
        std::any_of(widths.begin(), widths.begin() + used, [](std::int32_t w) { return w > 0; });
    // Only the windows of this round count: an entry left from an earlier round belongs to a
    // window the library no longer keeps.
    std::set<std::int64_t> current;
    if (anyWindow && sizeRing(*block, widths)) {
        try {
            for (auto& [window, stat] : computeWindows(*block, widths)) {
                // The order min, max, last, avg, rms fixes the field numbers used below. An avg or
                // rms that is missing is stored as 0.
                m_results[window] = {stat.min, stat.max, stat.lastValue, stat.avg.value_or(0.0),
                                     stat.rms.value_or(0.0)};
                current.insert(window);
            }
        } catch (const std::exception& error) {
            qCWarning(lcSignalWorker) << "Statistics failed:" << error.what();
            // A failure midway also voids the windows already stored in this round, so their
            // listeners get an empty result and not a partial mix.
            current.clear();
        }
    }

    const double newest = block->valueAt(block->sampleCount() - 1);
    for (const auto& [id, listener] : m_listeners) {
        const auto [type, window] = listener;
        int field = -1;
        switch (type) {
        case common::DataType::act:
            reply[id] = newest;
            continue;
        case common::DataType::min:
            field = 0;
            break;
        case common::DataType::max:
            field = 1;
            break;
        case common::DataType::avg:
            field = 3;
            break;
        case common::DataType::rms:
            field = 4;
            break;
        default:
            // Other types get no entry in the reply, unlike a window without a result, which gets
            // an empty one.
            continue;
        }
        const std::int64_t width = libraryWindow(type, window);
        const auto found = m_results.find(width);
        if (found != m_results.end() && current.contains(width))
            reply[id] = found->second[static_cast<std::size_t>(field)];
        else
            reply[id] = std::nullopt;
    }
    return reply;
}

} // namespace signals_feature
