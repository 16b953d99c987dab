// Error mapping and the lifetime of wrappers.
#include "quorvanem/opendaq/c_enums.h"
#include "tree_fixture.h"

#include <cstdio>

namespace opendaq::testing {
namespace {

// Covers how return codes become exceptions and how long a wrapper may be used. The first tests
// need no SDK tree: they feed numbers to the symbol table, to check() and to the enumeration
// texts. The Runtime tests work on the tree and follow reference counts through wrappers that own
// their handle and wrappers that borrow it. The tree holds its own reference to each component, so
// a raw pointer stays good after a wrapper has released its share.
TEST(ErrorSymbols, KnownCodesByNameOthersAsHexadecimal)
{
    // A code outside the table becomes 0x and eight lowercase digits, padded with zeros: 7 gives
    // 0x00000007.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0x80004002u, "DAQ_ERR_NOINTERFACE"}, {0x80000005u, "DAQ_ERR_OUTOFRANGE"},
        {0x80000000u, "DAQ_ERR_NOMEMORY"},    {0x80000050u, "DAQ_ERR_NO_DATA"},
        {0x80000002u, "0x80000002"},          {0x8000001Au, "0x8000001a"},
        {0x80100001u, "0x80100001"},          {0x00000007u, "0x00000007"},
    };
    for (const auto& [code, symbol] : cases)
        EXPECT_EQ(daqErrorSymbol(code), symbol) << code;
}

TEST(ErrorSymbols, CheckPassesEverySuccessCodeAndThrowsTheRest)
{
    // Codes with the top bit clear pass and are returned unchanged, so a caller can still tell 0
    // from 1; 0x7fffffff is the largest of them.
    for (const std::uint32_t success : {0x0u, 0x1u, 0x6u, 0x7u, 0x7fffffffu})
        EXPECT_EQ(check(success, "daqList_getCount"), success);
    try {
        check(0x80100001u, "daqPropertyObject_getOnPropertyValueWrite");
        FAIL() << "no exception";
    } catch (const OpenDaqException& error) {
        EXPECT_EQ(error.code(), 0x80100001u);
        EXPECT_EQ(error.where(), "daqPropertyObject_getOnPropertyValueWrite");
        EXPECT_EQ(error.symbol(), "0x80100001");
        EXPECT_STREQ(error.what(),
                     "OpenDaqException(0x80100001 in daqPropertyObject_getOnPropertyValueWrite)");
    }
}

TEST(CEnumerations, CoreTypesByNumberAndTextForms)
{
    EXPECT_EQ(daqCoreTypeFromValue(65535), daqCtUndefined);
    EXPECT_EQ(daqCoreTypeFromValue(13), daqCtEnumeration);
    // 14 lies just past the enumeration type 13, and 0x10000 just past the undefined type 65535.
    // The message gives the number in decimal, so the second reads 65536.
    for (const std::uint32_t unknown : {14u, 0x10000u}) {
        try {
            daqCoreTypeFromValue(unknown);
            ADD_FAILURE() << unknown;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), "Unknown value for daqCoreType: " + std::to_string(unknown));
        }
    }
    EXPECT_EQ(toString(daqCtBool), "daqCoreType.daqCtBool");
    EXPECT_EQ(toString(daqCoreEventIdPropertyOrderChanged),
              "daqCoreEventId.daqCoreEventIdPropertyOrderChanged");
    EXPECT_EQ(toString(daqPropertyTypeSparseSelection),
              "daqPropertyType.daqPropertyTypeSparseSelection");
    EXPECT_EQ(toString(daqPropertyEventTypeEventTypeRead),
              "daqPropertyEventType.daqPropertyEventTypeEventTypeRead");
    EXPECT_EQ(toString(daqOperationModeTypeSafeOperation),
              "daqOperationModeType.daqOperationModeTypeSafeOperation");
}

class Runtime : public TreeTest
{};

TEST_F(Runtime, ARealOutOfRangeReadMapsToItsSymbolAndFunction)
{
    void* list = toDaq(PlainList{1, 2}, runtime);
    void* item = nullptr;
    try {
        // Index 2 is the first one past a list of two items. The item pointer must stay null, as
        // there is no reference to release.
        check(runtime->bindings().daqList_getItemAt(static_cast<daqList*>(list), 2, &item),
              "daqList_getItemAt");
        ADD_FAILURE() << "no exception";
    } catch (const OpenDaqException& error) {
        EXPECT_STREQ(error.what(), "OpenDaqException(DAQ_ERR_OUTOFRANGE in daqList_getItemAt)");
    }
    EXPECT_EQ(item, nullptr);
    daqBaseObject_releaseRef(list);
}

TEST_F(Runtime, TextFormsNameClassAddressAndState)
{
    void* channel = find("IO/AI0");
    char address[32];
    std::snprintf(address, sizeof address, "%p", channel);
    const std::string hex = address; // glibc prints 0x and lowercase digits without padding

    // The wrapper takes over the reference from find, and dispose() below gives it back.
    auto owned = fromHandle<Channel>(channel, runtime);
    EXPECT_EQ(owned->toString(), "Channel(" + hex + ")");
    owned->dispose();
    // The address is still printed after dispose(), since the text only shows the handle and does
    // not use the object.
    EXPECT_EQ(owned->toString(), "Channel(" + hex + ", disposed)");

    auto borrowed = fromHandle<Device>(root, runtime, false);
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(root));
    EXPECT_EQ(borrowed->toString(), std::string("Device(") + address + ", borrowed)");
    borrowed->dispose();
    EXPECT_EQ(borrowed->toString(), std::string("Device(") + address + ", borrowed, disposed)");
}

TEST_F(Runtime, AnOwnedWrapperReleasesOnceWhetherDisposedOrDestroyed)
{
    void* channel = find("IO/AI0");
    const int held = referenceCount(channel) - 1; // without the reference find gave us
    {
        auto wrapper = fromHandle<Channel>(channel, runtime);
        const auto copy = wrapper; // the same wrapper, not a second owner
        wrapper->dispose();
        EXPECT_EQ(referenceCount(channel), held);
        wrapper->dispose();
        // The copy shares the one wrapper, so it is already disposed and this second and third
        // dispose() release nothing.
        copy->dispose();
        EXPECT_EQ(referenceCount(channel), held);
        EXPECT_TRUE(copy->disposed());
    }
    EXPECT_EQ(referenceCount(channel), held);

    // The reference from find went with the first wrapper, so the second needs one of its own to
    // release.
    daqBaseObject_addRef(channel);
    {
        const auto wrapper = fromHandle<Channel>(channel, runtime);
    }
    EXPECT_EQ(referenceCount(channel), held);
}

TEST_F(Runtime, ADisposedBorrowedWrapperReleasesNothingAndRefusesUse)
{
    const int before = referenceCount(root);
    {
        const auto device = fromHandle<Device>(root, runtime, false);
        // addRef returns the new count and leaves the reference with the caller, who releases it
        // on the next line.
        EXPECT_EQ(device->addRef(), before + 1);
        daqBaseObject_releaseRef(root);
        device->dispose();
        // Disposing a borrowed wrapper gives back nothing, as it never held a reference; it only
        // bars further use.
        EXPECT_EQ(referenceCount(root), before);
        try {
            device->addRef();
            FAIL() << "no exception";
        } catch (const StateError& error) {
            EXPECT_STREQ(error.what(), "Use of Device after dispose().");
        }
        EXPECT_THROW(device->toJsonString(), StateError);
        EXPECT_THROW(device->kind(), StateError);
    }
    // Checked again after the wrapper is destroyed, as the destructor must not release a borrowed
    // handle either.
    EXPECT_EQ(referenceCount(root), before);
}

TEST_F(Runtime, ANullHandleMakesNoWrapper)
{
    try {
        fromHandle<Device>(nullptr, runtime);
        FAIL() << "no exception";
    } catch (const OpenDaqException& error) {
        EXPECT_EQ(error.code(), 0x80000026u);
        // The place named is the wrapper's class with empty brackets, since no library function
        // was called.
        EXPECT_EQ(error.where(), "Device()");
        EXPECT_STREQ(error.what(), "OpenDaqException(DAQ_ERR_ARGUMENT_NULL in Device())");
    }
}

TEST_F(Runtime, AFailedCheckedCallLeavesTheWrapperUsable)
{
    // Our bindings refuse a view without the interface: a Device wrapper over a channel.
    const auto wrongView = wrap<Device>("IO/AI0");
    auto& bindings = runtime->bindings();
    daqList* channels = nullptr;
    try {
        // The handle is not a device, so the call fails with an error code, which check() turns
        // into the exception. The wrapper is not marked as disposed by this.
        check(bindings.daqDevice_getChannels(wrongView->as<daqDevice>(), &channels, nullptr),
              "daqDevice_getChannels");
        FAIL() << "no exception";
    } catch (const OpenDaqException& error) {
        EXPECT_STREQ(error.what(),
                     "OpenDaqException(DAQ_ERR_NOINTERFACE in daqDevice_getChannels)");
    }
    EXPECT_EQ(channels, nullptr);
    // Still answers, and with channel: the kind is read from the object, whatever class the
    // wrapper has.
    EXPECT_EQ(wrongView->kind(), ComponentKind::channel);
}

TEST_F(Runtime, InitializeAnswersTheSameRuntime)
{
    EXPECT_EQ(OpenDaq::initialize(), runtime);
    // Once the runtime exists the file name changes nothing, so even a name that cannot be opened
    // gives the same runtime.
    EXPECT_EQ(OpenDaq::initialize("libquorvanem_not_there.so"), runtime);
}

} // namespace
} // namespace opendaq::testing
