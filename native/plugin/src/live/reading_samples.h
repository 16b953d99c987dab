#pragma once

// Reading reader groups and packet readers into the sample data map. SDK failures raise
// exceptions, which fetch_data handles.
#include "mossbrine/records.h"

#include <opendaq/packet_reader.h>
#include <opendaq/signal.h>

bool processMultipleSignals(AppContext* context, SignalDataHashMap* map, MultiReaderSignals& group,
                            Multi_Reader_Error_List* errors);
void processSignalInfo(AppContext* context, SignalDataHashMap* map, const SignalInfo& info);
void processStructSignal(AppContext* context, SignalDataHashMap* map, const SignalInfo& info,
                         const daq::SignalPtr& signal, const daq::PacketReaderPtr& reader);
// Time units per domain tick: microseconds for a domain in seconds, the bare tick resolution for
// any other domain (one without unit included).
double getDomainTickScale(const daq::SignalPtr& signal);
// True when the ticks are equidistant (or there are none): the entry then holds start and step
// and an empty domain array; otherwise the ticks are scaled in place.
bool compressLinearDomain(SignalData* entry, long long* ticks, size_t count, double tickScale);

namespace mossbrine {

// Texts a Struct entry may hold at most: the newest ones are kept.
inline constexpr size_t maxStructTexts = 256;

// The first half of a group read: the reader's state and how many samples it holds. `done`: the
// read ends here with `ok` as its result (a failed or faulty group, or nothing available).
struct GroupRead
{
    bool ok = true;
    bool done = false;
    size_t available = 0;
};
GroupRead beginGroupRead(AppContext* context, SignalDataHashMap& map, MultiReaderSignals& group,
                         Multi_Reader_Error_List& errors);
// The second half: reads `available` samples of every signal, the values into the map or, with
// a block, signal i's at block[blockOffset + i × available], each one reported to the sink.
bool finishGroupRead(AppContext* context, SignalDataHashMap& map, MultiReaderSignals& group,
                     Multi_Reader_Error_List& errors, size_t available, double* block,
                     size_t blockOffset, const SampleBlockSink* sink);

} // namespace mossbrine
