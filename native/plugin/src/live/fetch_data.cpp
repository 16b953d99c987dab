#include "live/fetch_data.h"

#include "c_api_guard.h"
#include "growable_array.h"
#include "live/reader_groups.h"
#include "live/reading_samples.h"
#include "live/sample_data_map.h"
#include "mossbrine/mossbrine_plugin.h"
#include "signals/signal_catalogue.h"
#include "strings/f_string.h"
#include "strings/string_lists.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <strings.h>
#include <vector>

namespace {

// Ids are compared exactly: the catalogue, the readers and the map all key on the exact text,
// so an id that differs only in letter case names a different signal.
bool containsExactly(const ArrayOfStrings& list, const char* id)
{
    for (size_t i = 0; list.items && i < list.count; ++i)
        if (list.items[i] && std::strcmp(list.items[i], id) == 0)
            return true;
    return false;
}

// Case-insensitive order, as the app expects; equal texts are ordered exactly, so that two sets
// with the same ids always sort alike.
bool idBefore(const char* a, const char* b)
{
    const int folded = compare_strings(&a, &b);
    return folded != 0 ? folded < 0 : std::strcmp(a ? a : "", b ? b : "") < 0;
}

void sortIds(ArrayOfStrings& ids)
{
    if (ids.items && ids.count > 1)
        std::sort(ids.items, ids.items + ids.count, idBefore);
}

// The request, taken as a set, equals the stored set (both sorted the same way).
bool sameIdSet(const ArrayOfStrings& request, const ArrayOfStrings& stored)
{
    size_t matched = 0;
    const char* previous = nullptr;
    for (size_t i = 0; i < request.count; ++i) {
        const char* id = request.items[i];
        if (!id || (previous && std::strcmp(previous, id) == 0))
            continue;
        previous = id;
        if (matched >= stored.count || std::strcmp(stored.items[matched], id) != 0)
            return false;
        ++matched;
    }
    return matched == stored.count;
}

void clearRequested(ArrayOfStrings& requested)
{
    for (size_t i = 0; requested.items && i < requested.count; ++i)
        std::free(requested.items[i]);
    mossbrine::arrayFree(requested.items);
    requested.count = 0;
}

void adoptRequest(ArrayOfStrings& requested, const ArrayOfStrings& request)
{
    for (size_t i = 0; i < request.count; ++i) {
        const char* id = request.items[i];
        if (!id || containsExactly(requested, id))
            continue;
        char* copy = copy_daq_string(daq::String(id));
        if (!copy)
            throw daq::NoMemoryException("Out of memory");
        mossbrine::arrayAppend(requested.items, copy);
        requested.count = mossbrine::arrayLength(requested.items);
    }
    for (size_t i = requested.count; i-- > 0;) {
        if (containsExactly(request, requested.items[i]))
            continue;
        std::free(requested.items[i]);
        stbds_arrdel(requested.items, i);
        requested.count = mossbrine::arrayLength(requested.items);
    }
    sortIds(requested);
}

// After an SDK failure while reading, the tree may have changed under the readers.
void rebuildAfterFailure(AppContext* context)
{
    get_instance_signals(context);
    mossbrine::guardCApiVoid("fetch_data", [&] { utils_reset_readers(context); });
}

void moveErrors(Multi_Reader_Error_List& target, Multi_Reader_Error_List& source)
{
    for (size_t i = 0; source.errors && i < source.count; ++i)
        mossbrine::arrayAppend(target.errors, source.errors[i]);
    target.count += source.count;
    target.reserved += source.reserved;
    mossbrine::arrayFree(source.errors);
}

} // namespace

int compare_strings(const void* a, const void* b)
{
    const char* left = *static_cast<const char* const*>(a);
    const char* right = *static_cast<const char* const*>(b);
    return strcasecmp(left ? left : "", right ? right : "");
}

void reset_readers(AppContext* context)
{
    mossbrine::guardCApiVoid(__func__, [&] {
        if (context)
            context->readers_reset_pending = true;
    });
}

namespace {

void readGroupsIntoMap(AppContext* context, bool& errorFlag, Multi_Reader_Error_List& errors)
{
    for (size_t i = 0; i < mossbrine::arrayLength(context->reader_groups); ++i) {
        Multi_Reader_Error_List groupErrors{};
        if (!processMultipleSignals(context, &context->data_map, context->reader_groups[i],
                                    &groupErrors)) {
            errorFlag = true;
            moveErrors(errors, groupErrors);
        }
    }
}

// Every group's state first, so that one block of the sink holds the values of all of them;
// then each group is read into its stretch of the block.
void readGroupsIntoBlock(AppContext* context, bool& errorFlag, Multi_Reader_Error_List& errors,
                         const SampleBlockSink& sink)
{
    // A device seldom has more rates than this: a poll then allocates nothing here.
    const size_t groups = mossbrine::arrayLength(context->reader_groups);
    std::array<mossbrine::GroupRead, 16> few{};
    std::vector<mossbrine::GroupRead> many(groups > few.size() ? groups : 0);
    mossbrine::GroupRead* begun = groups > few.size() ? many.data() : few.data();
    size_t total = 0;
    for (size_t i = 0; i < groups; ++i) {
        Multi_Reader_Error_List failed{};
        begun[i] = mossbrine::beginGroupRead(context, context->data_map, context->reader_groups[i],
                                             failed);
        if (begun[i].done && !begun[i].ok) {
            errorFlag = true;
            moveErrors(errors, failed);
        }
        if (!begun[i].done)
            total += begun[i].available * context->reader_groups[i].signal_count;
    }
    double* block = total > 0 ? sink.reserve(sink.user, total) : nullptr;
    size_t offset = 0;
    for (size_t i = 0; i < groups; ++i) {
        if (begun[i].done)
            continue;
        MultiReaderSignals& group = context->reader_groups[i];
        Multi_Reader_Error_List failed{};
        if (!mossbrine::finishGroupRead(context, context->data_map, group, failed,
                                        begun[i].available, block, offset, &sink)) {
            errorFlag = true;
            moveErrors(errors, failed);
        }
        offset += begun[i].available * group.signal_count;
    }
}

bool fetchInto(const char* function, AppContext* context, ArrayOfStrings* request, bool* errorFlag,
               Multi_Reader_Error_List* errors, SignalDataHashMap* map, const SampleBlockSink* sink)
{
    // A count without items is as empty as no count.
    if (!context || !request || !errorFlag || !errors || request->count == 0 || !request->items)
        return false;
    return mossbrine::guardCApi(function, false, [&] {
        sortIds(*request);
        *errors = Multi_Reader_Error_List{};
        *errorFlag = false;

        if (context->readers_reset_pending) {
            clearRequested(context->requested_signal_ids);
            for (size_t i = 0; i < context->reader_group_count; ++i)
                clear_multi_reader(&context->reader_groups[i]);
            context->reader_group_count = 0;
            mossbrine::arrayFree(context->reader_groups);
        }
        if (!sameIdSet(*request, context->requested_signal_ids)) {
            adoptRequest(context->requested_signal_ids, *request);
            context->readers_reset_pending = true;
        }
        if (context->readers_reset_pending) {
            utils_reset_readers(context);
            reset_buffer(context);
        }

        try {
            if (sink && sink->reserve && sink->placed)
                readGroupsIntoBlock(context, *errorFlag, *errors, *sink);
            else
                readGroupsIntoMap(context, *errorFlag, *errors);
        } catch (...) {
            rebuildAfterFailure(context);
        }

        try {
            for (size_t i = 0; i < context->signals.count; ++i) {
                const SignalInfo& info = context->signals.items[i];
                if (info.packet_reader && containsExactly(*request, mossbrine::textOf(info.id)))
                    processSignalInfo(context, &context->data_map, info);
            }
        } catch (...) {
            rebuildAfterFailure(context);
        }

        if (map)
            *map = context->data_map;
        return true;
    });
}

} // namespace

bool fetch_data(AppContext* context, ArrayOfStrings* request, bool* errorFlag,
                Multi_Reader_Error_List* errors, SignalDataHashMap* map)
{
    return fetchInto(__func__, context, request, errorFlag, errors, map, nullptr);
}

bool fetch_data_in_place(AppContext* context, ArrayOfStrings* request, bool* errorFlag,
                         Multi_Reader_Error_List* errors, SignalDataHashMap* map,
                         const SampleBlockSink* sink)
{
    return fetchInto(__func__, context, request, errorFlag, errors, map, sink);
}

namespace mossbrine {

void releaseDataRoad(AppContext& context) noexcept
{
    guardCApiVoid("free_context", [&] {
        for (size_t i = 0; i < context.reader_group_count; ++i)
            clear_multi_reader(&context.reader_groups[i]);
        arrayFree(context.reader_groups);
        context.reader_group_count = 0;
        reset_buffer(&context);
        free_signal_info_list(&context.signals);
        clearRequested(context.requested_signal_ids);
        for (size_t i = 0; i < stbds_shlenu(context.signal_rates); ++i)
            std::free(context.signal_rates[i].key);
        stbds_shfree(context.signal_rates);
        context.signal_rate_count = 0;
    });
}

} // namespace mossbrine
