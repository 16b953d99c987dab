/*
 * Keeps a process-wide count of live objects and turns interface ids and core types into text.
 * Object creation and destruction report to the counter, which may be read from any thread.
 */
#include <atomic>
#include <coretypes/implementation.h>
#include <coretypes/intfid.h>
#include <cstdio>

namespace daq {

namespace {
// Relaxed ordering keeps the count itself exact but orders no other memory, so a reading is only a
// snapshot while other threads create or destroy objects.
std::atomic<SizeT> trackedObjects{0};
}

namespace detail {

void objectCreated()
{
    trackedObjects.fetch_add(1, std::memory_order_relaxed);
}

void objectDestroyed()
{
    trackedObjects.fetch_sub(1, std::memory_order_relaxed);
}

} // namespace detail

SizeT getTrackedObjectCount()
{
    return trackedObjects.load(std::memory_order_relaxed);
}

std::string IntfID::toString() const
{
    // Room for 32 hex digits, four hyphens and the terminating null.
    char text[37];
    std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", Data1,
                  Data2, Data3, Data4[0], Data4[1], Data4[2], Data4[3], Data4[4], Data4[5],
                  Data4[6], Data4[7]);
    return text;
}

const char* coreTypeToString(CoreType type)
{
    switch (type) {
    case ctBool:
        return "Bool";
    case ctInt:
        return "Int";
    case ctFloat:
        return "Float";
    case ctString:
        return "String";
    case ctList:
        return "List";
    case ctDict:
        return "Dict";
    case ctRatio:
        return "Ratio";
    case ctProc:
        return "Procedure";
    case ctObject:
        return "Object";
    case ctBinaryData:
        return "BinaryData";
    case ctFunc:
        return "Function";
    case ctComplexNumber:
        return "ComplexNumber";
    case ctStruct:
        return "Struct";
    case ctEnumeration:
        return "Enumeration";
    // Shares the fallback below with values outside the enumeration.
    case ctUndefined:
        break;
    }
    return "Undefined";
}

} // namespace daq
