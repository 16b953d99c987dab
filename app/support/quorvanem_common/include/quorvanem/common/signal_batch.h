#pragma once

// One fetched block of samples of one signal, as a data source hands it to an
// instrument. A batch refers to the fetched lists without copying them and
// keeps their owner alive; it is never changed after it is built, so several
// consumers may hold it at once.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace common {

class SignalBatch
{
public:
    // Samples on a linear time domain: sample i lies at start + i × delta.
    static SignalBatch linear(std::span<const double> values, double start, double delta,
                              std::shared_ptr<const void> owner);
    // Samples with one explicit time each (`times` as long as `values`).
    static SignalBatch withTimes(std::span<const double> values, std::span<const double> times,
                                 std::shared_ptr<const void> owner);
    // (time, value) pairs; a trailing unpaired element is not a sample.
    static SignalBatch interleavedPairs(std::span<const double> values,
                                        std::shared_ptr<const void> owner);
    // Conveniences that own their lists.
    static SignalBatch linear(std::vector<double> values, double start, double delta);
    static SignalBatch interleavedPairs(std::vector<double> values);

    // The one shared empty batch, for signals without samples.
    static const SignalBatch& empty();

    std::span<const double> values() const noexcept { return m_values; }
    std::optional<std::span<const double>> times() const noexcept { return m_times; }
    bool interleaved() const noexcept { return m_interleaved; }
    double start() const noexcept { return m_start; }
    double delta() const noexcept { return m_delta; }

    std::size_t sampleCount() const noexcept
    {
        return m_interleaved ? m_values.size() / 2 : m_values.size();
    }
    bool isEmpty() const noexcept { return sampleCount() == 0; }
    bool isNotEmpty() const noexcept { return sampleCount() != 0; }
    // Index outside 0..sampleCount()-1: std::out_of_range.
    double timeAt(std::size_t index) const;
    double valueAt(std::size_t index) const;
    // 0 for an empty batch.
    double lastTime() const;

private:
    SignalBatch() = default;
    void check(std::size_t index) const;

    std::shared_ptr<const void> m_owner;
    std::span<const double> m_values;
    std::optional<std::span<const double>> m_times;
    bool m_interleaved = true;
    double m_start = 0.0;
    double m_delta = 1.0;
};

} // namespace common
