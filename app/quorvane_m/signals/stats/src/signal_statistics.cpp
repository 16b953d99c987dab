#include "quorvane_m/signals/signal_statistics.h"

#include "signal_worker_log.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <set>

namespace signals_feature {

namespace {

constexpr std::int32_t kActWindow = -2;
constexpr std::int32_t kOffWindow = -1;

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
        if (used == static_cast<int>(widths.size()))
            break;
        const std::int32_t width = libraryWindow(listener.first, listener.second);
        if (std::find(widths.begin(), widths.begin() + used, width) == widths.begin() + used)
            widths[used++] = width;
    }
    return widths;
}

bool SignalStatistics::ensurePacketArray()
{
    if (m_packetArray)
        return true;
    if (m_libraryUnusable)
        return false;
    try {
        m_packetArray = std::make_unique<math::PacketArray>(m_bindings);
        return true;
    } catch (const math::MathLibraryError& error) {
        m_libraryUnusable = true;
        reportUnusableLibrary(error);
        return false;
    }
}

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
    const bool anyWindow =
        std::any_of(widths.begin(), widths.begin() + used, [](std::int32_t w) { return w > 0; });
    // Only the windows of this round count: an entry left from an earlier round belongs to a
    // window the library no longer keeps.
    std::set<std::int64_t> current;
    if (anyWindow && ensurePacketArray()) {
        try {
            for (auto& [window, stat] : computeWindows(*block, widths)) {
                m_results[window] = {stat.min, stat.max, stat.lastValue, stat.avg.value_or(0.0),
                                     stat.rms.value_or(0.0)};
                current.insert(window);
            }
        } catch (const std::exception& error) {
            qCWarning(lcSignalWorker) << "Statistics failed:" << error.what();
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
