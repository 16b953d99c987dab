#include "quorvanem/bridge/fetch_data.h"

#include <algorithm>

namespace bridge {

namespace {

qsizetype firstSeparator(QStringView id)
{
    return id.isEmpty() ? -1 : id.indexOf(QLatin1Char('/'), 1);
}

bool idBefore(const SignalDataMap::Entry& entry, QStringView id)
{
    return QStringView(entry.first) < id;
}

} // namespace

QString stripFirstPathSegment(const QString& id)
{
    const auto separator = firstSeparator(id);
    return separator < 0 ? id : id.mid(separator + 1);
}

QStringView stripFirstPathSegment(QStringView id)
{
    const auto separator = firstSeparator(id);
    return separator < 0 ? id : id.mid(separator + 1);
}

const WireSlice* FetchDataWire::slice(QStringView id) const
{
    for (const auto& [sliceId, value] : slices) {
        if (sliceId == id)
            return &value;
    }
    return nullptr;
}

Data Data::texts(QStringList strings)
{
    Data data;
    data.m_strings = std::move(strings);
    return data;
}

std::span<const double> Data::list() const
{
    if (!m_list)
        return {};
    std::call_once(m_list->made, [this] {
        auto& pairs = m_list->pairs;
        const std::size_t n = m_values.size();
        pairs.resize(2 * n);
        const bool explicitAxis = !m_domain.empty();
        for (std::size_t i = 0; i < n; ++i) {
            pairs[2 * i] = explicitAxis ? m_domain[i] : double(i) * m_delta + m_start;
            pairs[2 * i + 1] = m_values[i];
        }
    });
    return m_list->pairs;
}

const Data* SignalDataMap::find(QStringView id) const
{
    const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), id, idBefore);
    return found != m_entries.end() && found->first == id ? &found->second : nullptr;
}

FetchData FetchDataWireMaterialize::materialize(const FetchDataWire& wire)
{
    FetchData fetch;
    fetch.faulty = wire.faulty;
    fetch.hasError = wire.hasError;
    if (wire.buffer)
        fetch.buffer = std::exchange(wire.buffer->block, {});
    auto& entries = fetch.data.m_entries;
    const std::size_t numeric = fetch.buffer ? wire.slices.size() : 0;
    entries.reserve(numeric + wire.strings.size());

    if (numeric > 0) {
        fetch.bufferLength = wire.bufferLength;
        // One block of list states for the whole fetch.
        // (make_shared of an array copies a prototype; once_flag cannot be copied.)
        const std::shared_ptr<detail::DataList[]> lists(new detail::DataList[numeric]);
        const double* block = fetch.buffer.get();
        for (std::size_t i = 0; i < numeric; ++i) {
            const auto& [id, slice] = wire.slices[i];
            Data data;
            data.m_values = {block + slice.offset, std::size_t(slice.count)};
            if (slice.domainOffset >= 0)
                data.m_domain = {block + slice.domainOffset, std::size_t(slice.count)};
            data.m_start = slice.start;
            data.m_delta = slice.delta;
            data.m_block = fetch.buffer;
            data.m_list = std::shared_ptr<detail::DataList>(lists, &lists[i]);
            entries.emplace_back(id, std::move(data));
        }
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    for (const auto& [id, texts] : wire.strings) {
        auto data = Data::texts(texts);
        const auto at = std::lower_bound(entries.begin(), entries.end(), QStringView(id), idBefore);
        if (at != entries.end() && at->first == id)
            at->second = std::move(data);
        else
            entries.emplace(at, id, std::move(data));
    }
    return fetch;
}

} // namespace bridge
