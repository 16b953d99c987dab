#pragma once

// The statistics worker's own side: its listeners, the packet array over their
// distinct windows, and the turning of each block into the listeners' values.
// Used by one thread at a time.

#include "quorvane_m/signals/quorvanem_math_bindings.h"
#include "quorvanem/common/data_type.h"
#include "quorvanem/common/ordered_collections.h"
#include "quorvanem/common/signal_batch.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace signals_feature {

using WorkerReply = common::OrderedMap<std::string, std::optional<double>>;

class SignalStatistics
{
public:
    explicit SignalStatistics(std::string libraryFileName = math::kMathLibraryFileName);
    ~SignalStatistics();

    void addNewListener(const std::string& instrumentId, common::DataType type,
                        std::int64_t window);
    void removeListener(const std::string& instrumentId);

    // The values of this round: act listeners get the block's newest value;
    // min, max, avg and rms listeners their window's statistic, or null when
    // their window has none (off, past the seventh distinct window, or no
    // usable library). Nobody gets an entry for an absent or empty block.
    WorkerReply add(const std::optional<common::SignalBatch>& block);

    // The library width of a listener's window: act shares one slot, and
    // widths past the library's 32-bit range are clamped, not wrapped.
    static std::int32_t libraryWindow(common::DataType type, std::int64_t window);

    // Samples per microsecond of a block: its delta, or the mean step of its
    // times; 0 when the block does not tell.
    static double sampleRate(const common::SignalBatch& block);
    // Doubles of the current ring; 0 before the first windowed block.
    std::uint64_t ringCapacity() const;

private:
    // The distinct windows of the listeners, first ones first; -1 fills the rest.
    math::WindowWidths windowWidths(int& used) const;
    std::map<std::int64_t, math::Stat> computeWindows(const common::SignalBatch& block,
                                                      const math::WindowWidths& widths);
    // Makes the packet array, or a new one carrying the kept blocks over, when
    // the widest window, the rate or the block size asks for another ring.
    bool sizeRing(const common::SignalBatch& block, const math::WindowWidths& widths);

    math::QuorvanemMathBindings m_bindings;
    std::unique_ptr<math::PacketArray> m_packetArray;
    bool m_libraryUnusable = false;
    // What the ring was sized for.
    std::int32_t m_sizedWidest = 0;
    double m_sizedRate = 0.0;
    std::uint64_t m_sizedBlock = 0;
    common::OrderedMap<std::string, std::pair<common::DataType, std::int64_t>> m_listeners;
    // [min, max, last value, average, RMS] per library width.
    std::map<std::int64_t, std::array<double, 5>> m_results;
};

} // namespace signals_feature
