#include "quorvanem/common/signal_batch.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace common {

SignalBatch SignalBatch::linear(std::span<const double> values, double start, double delta,
                                std::shared_ptr<const void> owner)
{
    SignalBatch batch;
    batch.m_owner = std::move(owner);
    batch.m_values = values;
    batch.m_interleaved = false;
    batch.m_start = start;
    batch.m_delta = delta;
    return batch;
}

SignalBatch SignalBatch::withTimes(std::span<const double> values, std::span<const double> times,
                                   std::shared_ptr<const void> owner)
{
    if (times.size() != values.size())
        throw std::invalid_argument("SignalBatch: " + std::to_string(times.size()) + " times for " +
                                    std::to_string(values.size()) + " values");
    SignalBatch batch;
    batch.m_owner = std::move(owner);
    batch.m_values = values;
    batch.m_times = times;
    batch.m_interleaved = false;
    return batch;
}

SignalBatch SignalBatch::interleavedPairs(std::span<const double> values,
                                          std::shared_ptr<const void> owner)
{
    SignalBatch batch;
    batch.m_owner = std::move(owner);
    batch.m_values = values;
    return batch;
}

SignalBatch SignalBatch::linear(std::vector<double> values, double start, double delta)
{
    auto owned = std::make_shared<const std::vector<double>>(std::move(values));
    return linear(std::span<const double>(*owned), start, delta, owned);
}

SignalBatch SignalBatch::interleavedPairs(std::vector<double> values)
{
    auto owned = std::make_shared<const std::vector<double>>(std::move(values));
    return interleavedPairs(std::span<const double>(*owned), owned);
}

const SignalBatch& SignalBatch::empty()
{
    static const SignalBatch instance;
    return instance;
}

void SignalBatch::check(std::size_t index) const
{
    if (index >= sampleCount())
        throw std::out_of_range("SignalBatch: sample " + std::to_string(index) + " of " +
                                std::to_string(sampleCount()));
}

double SignalBatch::timeAt(std::size_t index) const
{
    check(index);
    if (m_interleaved)
        return m_values[2 * index];
    if (m_times)
        return (*m_times)[index];
    return m_start + static_cast<double>(index) * m_delta;
}

double SignalBatch::valueAt(std::size_t index) const
{
    check(index);
    return m_interleaved ? m_values[2 * index + 1] : m_values[index];
}

double SignalBatch::lastTime() const
{
    return isEmpty() ? 0.0 : timeAt(sampleCount() - 1);
}

} // namespace common
