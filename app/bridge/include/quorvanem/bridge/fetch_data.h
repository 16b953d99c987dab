#pragma once

// Live samples on their way from the worker to the screens. The worker packs
// one fetch into a FetchDataWire: every numeric sample, and the explicit
// domain values where a signal needs them, in one block of doubles with one
// slice per signal. The block moves to the UI thread with the reply; there
// materialize turns the wire into a FetchData whose Data are views into it.

#include "quorvanem/common/meta_type.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace bridge {

// The text after the first "/" found at position 1 or later; the id itself
// when it is empty or has none. "/root/Dev/ai0" gives "Dev/ai0".
QString stripFirstPathSegment(const QString& id);
QStringView stripFirstPathSegment(QStringView id);

// Where one signal's samples lie in the wire's block, counted in doubles.
struct WireSlice
{
    std::int64_t offset = 0;
    std::int64_t count = 0;
    // Where its explicit domain values begin; -1 when the axis is uniform.
    std::int64_t domainOffset = -1;
    double start = 0.0;
    double delta = 1.0;

    friend bool operator==(const WireSlice&, const WireSlice&) = default;
};

// The block on its way to the UI thread. Every copy of the reply shares this
// one cell and materialize takes the block out of it, so no copy that the
// thread crossing leaves behind keeps the block.
struct WireBuffer
{
    std::shared_ptr<const double[]> block;
};

struct FetchDataWire
{
    // One block for all numeric samples of the fetch; none when it had none.
    std::shared_ptr<WireBuffer> buffer;
    std::int64_t bufferLength = 0;
    // In packing order, one per packed numeric signal.
    std::vector<std::pair<QString, WireSlice>> slices;
    std::vector<std::pair<QString, QStringList>> strings;
    QStringList faulty;
    bool hasError = false;

    // The slice of this id, or none.
    const WireSlice* slice(QStringView id) const;
    // The block's doubles while it is still in the wire.
    const double* blockData() const { return buffer ? buffer->block.get() : nullptr; }
};

namespace detail {
// Behind one Data and its copies: the interleaved pairs, made once.
struct DataList
{
    std::once_flag made;
    std::vector<double> pairs;
};
} // namespace detail

// The samples of one signal in one fetch. Copies share the block and the
// interleaved pairs.
class Data
{
public:
    // A text signal's samples; values and domain empty, start 0, delta 1.
    static Data texts(QStringList strings);

    std::span<const double> values() const { return m_values; }
    // Empty when the axis is uniform.
    std::span<const double> domain() const { return m_domain; }
    double start() const { return m_start; }
    double delta() const { return m_delta; }
    const std::optional<QStringList>& strings() const { return m_strings; }

    // (x, y) pairs: x the domain value, or start + i × delta when the axis is
    // uniform; y the value. Built on first use, on any thread, and kept.
    std::span<const double> list() const;

private:
    friend struct FetchDataWireMaterialize;

    std::span<const double> m_values;
    std::span<const double> m_domain;
    double m_start = 0.0;
    double m_delta = 1.0;
    std::optional<QStringList> m_strings;
    // Keeps the block alive for the views.
    std::shared_ptr<const double[]> m_block;
    std::shared_ptr<detail::DataList> m_list;
};

// From signal id to Data, flat and ordered by id.
class SignalDataMap
{
public:
    using Entry = std::pair<QString, Data>;

    const Data* find(QStringView id) const;
    bool contains(QStringView id) const { return find(id) != nullptr; }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    auto begin() const { return m_entries.cbegin(); }
    auto end() const { return m_entries.cend(); }

private:
    friend struct FetchDataWireMaterialize;
    std::vector<Entry> m_entries;
};

struct FetchData
{
    SignalDataMap data;
    QStringList faulty;
    bool hasError = false;
    // The one block all numeric Data of this fetch view; null without one.
    std::shared_ptr<const double[]> buffer;
    std::int64_t bufferLength = 0;
};

struct FetchDataWireMaterialize
{
    // On the UI thread: takes the wire's block over without copying it; a
    // second materialize of the same reply finds no block.
    static FetchData materialize(const FetchDataWire& wire);
};

} // namespace bridge

QUORVANEM_DECLARE_METATYPE(bridge::FetchDataWire)
QUORVANEM_DECLARE_METATYPE(bridge::FetchData)
