#pragma once

// The channel through which an instrument receives its data from the live
// data hub. The instrument makes it and listens to `delivered`; the hub adds
// one message per fetch and closes it when the instrument goes. Nothing goes
// into a closed controller.

#include "quorvanem/common/data_type.h"
#include "quorvanem/common/meta_type.h"
#include "quorvanem/common/ordered_collections.h"
#include "quorvanem/common/signal_batch.h"

#include <QMetaType>
#include <QObject>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace common {

// Interleaved (x, y) pairs that belong to a fetched block (an FFT
// instrument's samples); `owner` keeps them alive.
struct PairList
{
    std::span<const double> pairs;
    std::shared_ptr<const void> owner;

    std::size_t pairCount() const { return pairs.size() / 2; }
};

// What one signal brings one instrument in one fetch: a recorder's batch, an
// FFT instrument's pairs, or a meter's statistic (none where its window holds
// no statistic).
using LiveValue = std::variant<SignalBatch, PairList, std::optional<double>>;
// Signal id to its value, one message per fetch.
using LiveData = OrderedMap<std::string, LiveValue>;

// A paused recorder's history: signal id to interleaved (time, value) pairs,
// with the kind of the request that asked for it.
struct PausedData
{
    OrderedMap<std::string, SignalBatch> batches;
    PausedDataType type = PausedDataType::zoom;
};

using InstrumentData = std::variant<LiveData, PausedData>;

class InstrumentDataController : public QObject
{
    Q_OBJECT

public:
    explicit InstrumentDataController(QObject* parent = nullptr);

    // Delivers at once to the listeners; false (and nothing delivered) once closed.
    bool add(const InstrumentData& data);
    // Later calls do nothing.
    void close();
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void delivered(const common::InstrumentData& data);
    void closed();

private:
    bool m_closed = false;
};

} // namespace common

QUORVANEM_DECLARE_METATYPE(common::InstrumentData)
