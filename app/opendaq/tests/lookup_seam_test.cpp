// What the real library cannot be made to do, through a symbol lookup that wraps it.
#include "quorvanem/opendaq/json_text.h"
#include "tree_fixture.h"

#include <algorithm>
#include <map>
#include <set>

namespace opendaq::testing {
namespace {

// Replacements for single functions; each calls the real one where it does not fail on purpose.
decltype(&daqList_getItemAt) realGetItemAt = nullptr;
// Fails for index 1 alone and leaves the item pointer untouched, so a three-item list breaks after
// its first item was read. Other indexes go through realGetItemAt, which SetUp must have filled
// first.
daqErrCode getItemAtFailingAtOne(daqList* list, daqSizeT index, daqBaseObject** item)
{
    return index == 1 ? 0x80000005u : realGetItemAt(list, index, item);
}

// Answers success with a number the enumeration does not know, so the error has to come from the
// conversion of the number and not from the call's return code.
daqErrCode coreTypeFourteen(daqCoreTypeObject*, daqCoreType* type)
{
    *type = static_cast<daqCoreType>(14);
    return 0;
}

decltype(&daqSerializer_createJsonSerializer) realCreateSerializer = nullptr;
std::vector<int> prettyFlags;
// Notes the flag before forwarding, so the vector holds one entry for each serializer asked for,
// in order.
daqErrCode recordingCreateSerializer(daqSerializer** serializer, daqBool pretty)
{
    prettyFlags.push_back(pretty);
    return realCreateSerializer(serializer, pretty);
}

// At namespace scope because the replacement is a plain function pointer and can capture nothing;
// the test sets it before each read.
std::uint32_t reportedMode = 0;
daqErrCode reportMode(daqComponent*, daqOperationModeType* mode)
{
    *mode = static_cast<daqOperationModeType>(reportedMode);
    return 0;
}

std::vector<std::uint32_t> modesSet;
// Only records the number; the device's real mode stays as it was.
daqErrCode recordMode(daqDevice*, daqOperationModeType mode)
{
    modesSet.push_back(static_cast<std::uint32_t>(mode));
    return 0;
}

daqErrCode propertyTypeNine(daqProperty*, daqPropertyType* type)
{
    *type = static_cast<daqPropertyType>(9);
    return 0;
}

// Hands out a new 1/2 ratio that the caller has to release, even where it cannot use a ratio as a
// limit; one left over would show in the fixture's object count.
daqErrCode ratioLimit(daqProperty*, daqNumber** limit)
{
    return daqRatio_createRatio(reinterpret_cast<daqRatio**>(limit), 1, 2);
}

// Puts a recording lookup between a runtime and the real library. A test fills hidden or replaced,
// makes a runtime with seamRuntime() and then reads lookups to see which symbols were asked for.
// The fixture's own runtime does not pass through the seam, so handles found with it can be
// wrapped by either.
class LookupSeam : public TreeTest
{
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        realGetItemAt = &daqList_getItemAt;
        realCreateSerializer = &daqSerializer_createJsonSerializer;
        // The vector outlives a single test, so entries of an earlier one must go.
        prettyFlags.clear();
    }

    // A runtime over the real library seen through the seam.
    OpenDaqPtr seamRuntime()
    {
        // The lambda keeps a pointer to the fixture, so the runtime must not look up symbols after
        // the fixture is gone. Symbols are resolved on first use, so a change to hidden or
        // replaced still reaches those not yet resolved.
        return OpenDaq::create(LibraryHandle([this](const char* name) -> void* {
            // Noted before the hidden check, so failed lookups count too.
            lookups.emplace_back(name);
            if (hidden.count(name) != 0)
                return nullptr;
            if (const auto it = replaced.find(name); it != replaced.end())
                return it->second;
            return m_real.lookup(name);
        }));
    }
    long lookupsOf(const std::string& name) const
    {
        return std::count(lookups.begin(), lookups.end(), name);
    }

    std::vector<std::string> lookups;
    std::set<std::string> hidden;
    std::map<std::string, void*> replaced;

private:
    LibraryHandle m_real = openOpenDaqLibrary();
};

TEST_F(LookupSeam, CreatingTheRuntimeResolvesOnlyTheRelease)
{
    const auto seam = seamRuntime();
    // Everything else waits for its first use. The release is needed from the start, and without
    // it creation itself fails, as the second half shows.
    EXPECT_EQ(lookups, std::vector<std::string>{"daqBaseObject_releaseRef"});

    hidden.insert("daqBaseObject_releaseRef");
    try {
        seamRuntime();
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("'daqBaseObject_releaseRef'"), std::string::npos)
            << error.what();
    }
}

TEST_F(LookupSeam, AnOperationResolvesItsSymbolsOnceOnly)
{
    const auto seam = seamRuntime();
    // Drops the lookup made at creation, which is why the release counts 0 below although the
    // conversion uses it.
    lookups.clear();
    // Mixes a map, a list and five scalar kinds, so that one conversion needs many symbols, some
    // of them more than once.
    const PlainValue value = PlainMap{{"a", PlainList{1, 2.5, "x", true, Ratio(1, 2)}}};
    EXPECT_EQ(fromDaq(toDaq(value, seam), seam), value);
    EXPECT_EQ(lookupsOf("daqDict_createDict"), 1);
    EXPECT_EQ(lookupsOf("DAQ_CORE_TYPE_INTF_ID"), 1);
    EXPECT_EQ(lookupsOf("daqBaseObject_releaseRef"), 0);
    lookups.clear();
    EXPECT_EQ(fromDaq(toDaq(value, seam), seam), value);
    // The second pass finds every symbol already resolved and asks for none.
    EXPECT_TRUE(lookups.empty());
}

TEST_F(LookupSeam, AMissingFunctionFailsItsOperationAloneOnEveryCall)
{
    hidden.insert("daqSignal_getDomainSignal");
    const auto seam = seamRuntime();
    const auto signal = fromHandle<Signal>(find("IO/AI0/Sig/Value0"), seam);
    auto& bindings = seam->bindings();
    // Called twice because a failed lookup is not remembered: each call asks again and throws
    // again, which gives the two lookups counted below.
    for (int call = 0; call < 2; ++call) {
        daqSignal* domain = nullptr;
        try {
            bindings.daqSignal_getDomainSignal(signal->as<daqSignal>(), &domain);
            FAIL() << "no exception";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find("daqSignal_getDomainSignal"),
                      std::string::npos);
        }
    }
    EXPECT_EQ(lookupsOf("daqSignal_getDomainSignal"), 2);
    daqBool isPublic = 0;
    // Another function of the same runtime still works after the two failures.
    EXPECT_EQ(bindings.daqSignal_getPublic(signal->as<daqSignal>(), &isPublic), 0u);
    EXPECT_EQ(signal->kind(), ComponentKind::signal);
}

TEST_F(LookupSeam, AFailedItemReadMidListMakesTheListOneGenericObject)
{
    replaced["daqList_getItemAt"] = reinterpret_cast<void*>(&getItemAtFailingAtOne);
    const auto seam = seamRuntime();
    void* list = toDaq(PlainList{"first", "second", "third"}, seam);
    // Keeps the list alive past fromDaq, which consumes one reference. Inside the block the count
    // is 2, ours and the wrapper's; when the value goes, it falls to 1.
    daqBaseObject_addRef(list);
    {
        const PlainValue value = fromDaq(list, seam);
        const auto* wrapper = std::get_if<DaqObjectPtr>(&value);
        ASSERT_NE(wrapper, nullptr);
        // No shortened list comes back: the item already read is dropped and the whole list is
        // wrapped instead.
        EXPECT_EQ((*wrapper)->className(), std::string("GenericDaqObject"));
        EXPECT_EQ((*wrapper)->handle(), list);
        EXPECT_EQ(referenceCount(list), 2);
    }
    EXPECT_EQ(referenceCount(list), 1);
    daqBaseObject_releaseRef(list);
}

TEST_F(LookupSeam, AnUnknownCoreTypeIsAnArgumentErrorAndStillReleases)
{
    replaced["daqCoreType_getCoreType"] = reinterpret_cast<void*>(&coreTypeFourteen);
    const auto seam = seamRuntime();
    void* text = toDaq("abc", seam);
    daqBaseObject_addRef(text);
    try {
        fromDaq(text, seam);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Unknown value for daqCoreType: 14");
    }
    // Of the two references one is left, so fromDaq released its own although it threw.
    EXPECT_EQ(referenceCount(text), 1);
    daqBaseObject_releaseRef(text);
}

TEST_F(LookupSeam, JsonTextsUseACompactSerializerAndTakeMissingStepsAsNull)
{
    replaced["daqSerializer_createJsonSerializer"] =
        reinterpret_cast<void*>(&recordingCreateSerializer);
    hidden.insert("daqSerializer_getOutput");
    const auto seam = seamRuntime();
    const auto device = fromHandle<Device>(root, seam, false);
    EXPECT_EQ(device->getPropertyValueJson("Gain"), std::nullopt);
    // One serializer was made, with the pretty flag off; the text is null only because the output
    // function could not be found.
    EXPECT_EQ(prettyFlags, std::vector<int>{0});

    hidden = {"daqSerializer_createJsonSerializer"};
    // A fresh runtime is needed, as the first one has already resolved the serializer function and
    // would not ask for it again.
    const auto withoutSerializer = seamRuntime();
    void* number = toDaq(1, withoutSerializer);
    // The missing factory throws, unlike the missing output step above, which gave nullopt.
    EXPECT_THROW(daqObjectToJsonString(number, withoutSerializer), std::invalid_argument);
    daqBaseObject_releaseRef(number);
}

TEST_F(LookupSeam, OperationModesAndPropertyTypesOutsideTheirTables)
{
    replaced["daqComponent_getOperationMode"] = reinterpret_cast<void*>(&reportMode);
    replaced["daqDevice_setOperationModeRecursive"] = reinterpret_cast<void*>(&recordMode);
    replaced["daqProperty_getPropertyType"] = reinterpret_cast<void*>(&propertyTypeNine);
    replaced["daqProperty_getMinValue"] = reinterpret_cast<void*>(&ratioLimit);
    modesSet.clear();
    const auto seam = seamRuntime();
    const auto device = fromHandle<Device>(root, seam, false);
    // 0 and the unlisted 7 both read as unknown, so a new number from the library does not throw.
    const std::pair<std::uint32_t, OperationMode> reads[] = {{0, OperationMode::unknown},
                                                             {1, OperationMode::idle},
                                                             {3, OperationMode::safeOperation},
                                                             {7, OperationMode::unknown}};
    for (const auto& [number, mode] : reads) {
        reportedMode = number;
        EXPECT_EQ(device->operationMode(), mode) << number;
    }
    device->setOperationModeRecursive(OperationMode::idle);
    device->setOperationModeRecursive(OperationMode::safeOperation);
    device->setOperationModeRecursive(OperationMode::unknown);
    // In the other direction unknown is written as 0, so reading 7 and writing the result back
    // would not restore 7.
    EXPECT_EQ(modesSet, (std::vector<std::uint32_t>{1, 3, 0}));

    const auto gain = device->getProperty("Gain");
    // The replacement reports 9, which falls back to undefined instead of throwing as an unknown
    // core type does.
    EXPECT_EQ(gain->propertyType(), PropertyType::undefined);
    EXPECT_THROW(gain->minValue(), TypeError);
}

TEST_F(LookupSeam, WithoutTheLibraryFileTheLinkedSymbolsServe)
{
    // No file of that name can be opened, so lookups have to find the symbols already linked into
    // the test program.
    const auto fallback = OpenDaq::create(openOpenDaqLibrary("libquorvanem_not_there.so"));
    const PlainValue value = PlainList{1, "two", PlainMap{{3, 4.5}}};
    EXPECT_EQ(fromDaq(toDaq(value, fallback), fallback), value);
    const auto device = fromHandle<Device>(root, fallback, false);
    EXPECT_EQ(device->kind(), ComponentKind::device);
    // The kind comes from the object and not from the wrapper's class, so a Folder view of a
    // device still says device.
    EXPECT_EQ(device->cast<Folder>()->kind(), ComponentKind::device);
    EXPECT_EQ(device->getPropertyValueJson("Gain"), "1");
}

} // namespace
} // namespace opendaq::testing
