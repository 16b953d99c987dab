/*
 * Checks the layer between C++ code and the plug-in's C functions: binding by name, conversion of
 * numbers to enumerations, and texts in both directions. The binding checks run over a table of
 * fake symbols whose lookup counts every request, so a test can tell a cached function from a
 * repeated search; the two tests at the end go to the real loader instead. The fakes report what
 * they received through globals, so a test resets the counter it relies on before calling.
 */
#include "plugin/native_bindings.h"
#include "plugin/native_library.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <quorvanem/common/utf8.h>
#include <string>

using namespace bridge::native;

namespace {

// Stand-ins for the plug-in's functions, found by the lookup below.
std::uint32_t g_lastClientType = 99;
int g_startCalls = 0;

bool fakeConnect(AppContext*, const char*, CoreEventCallback, Client_Type clientType,
                 Connection_Exception* exception, bool)
{
    g_lastClientType = static_cast<std::uint32_t>(clientType);
    *exception = Connection_Exception::CONNECTION_LIMIT_REACHED;
    return false;
}

bool fakeStart(AppContext*, const char*)
{
    ++g_startCalls;
    return true;
}

const char* fakeCstr(const F_String* text)
{
    return text->is_heap ? text->data : text->inline_buffer;
}

struct FakeLibrary
{
    std::map<std::string, void*> symbols;
    std::map<std::string, int> lookups;

    // The returned function holds `this`, so the library must outlive the bindings made from it
    // and must not be moved; the tests declare it first.
    SymbolLookup lookup()
    {
        return [this](const char* symbol, QString& reason) -> void* {
            // Counted before the search, so failed lookups show up too. On a miss, `reason`
            // becomes the tail of the `SymbolLookupError` text.
            ++lookups[symbol];
            const auto found = symbols.find(symbol);
            if (found == symbols.end()) {
                reason = QStringLiteral("undefined symbol: %1").arg(QLatin1String(symbol));
                return nullptr;
            }
            return found->second;
        };
    }
};

TEST(NativeBindings, BindsEachFunctionOnFirstUseOnly)
{
    FakeLibrary library;
    library.symbols["start"] = reinterpret_cast<void*>(&fakeStart);
    NativeOpenDAQSupportAppBindings bindings(library.lookup());
    EXPECT_TRUE(library.lookups.empty()) << "nothing is looked up in advance";

    AppContext context{};
    g_startCalls = 0;
    EXPECT_TRUE(bindings.start(&context, "dev"));
    EXPECT_TRUE(bindings.start(&context, "dev"));
    EXPECT_EQ(g_startCalls, 2);
    EXPECT_EQ(library.lookups["start"], 1);
}

TEST(NativeBindings, AMissingFunctionFailsEachCallAndLeavesOthersWorking)
{
    FakeLibrary library;
    library.symbols["connect_to_device"] = reinterpret_cast<void*>(&fakeConnect);
    NativeOpenDAQSupportAppBindings bindings(library.lookup());
    AppContext context{};

    // Two attempts show that the failure is not remembered: each throws the same text and each
    // searches again, whereas a found function is searched for once. `FAIL()` returns from the
    // test instead of throwing, so the catch cannot hide it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            bindings.start(&context, "dev");
            FAIL() << "start has no symbol";
        } catch (const SymbolLookupError& error) {
            EXPECT_STREQ(error.what(),
                         "Failed to look up the native function start: undefined symbol: start");
        }
    }
    EXPECT_EQ(library.lookups["start"], 2) << "a failed lookup leaves the slot empty";

    // Starts at a value other than the one the fake writes, so the last check proves that the
    // result came back through the pointer.
    Connection_Exception exception = Connection_Exception::UNDEFINED;
    EXPECT_FALSE(bindings.connect_to_device(&context, "daq://x", nullptr, Client_Type::VIEW_ONLY,
                                            &exception, false));
    EXPECT_EQ(g_lastClientType, 2u) << "a client type crosses as its number";
    EXPECT_EQ(exception, Connection_Exception::CONNECTION_LIMIT_REACHED);
}

struct UnknownValueCase
{
    const char* name;
    std::function<void()> convert;
    const char* message;
};

void PrintTo(const UnknownValueCase& c, std::ostream* out)
{
    *out << c.name;
}

class UnknownEnumValue : public ::testing::TestWithParam<UnknownValueCase>
{};

TEST_P(UnknownEnumValue, RaisesTheArgumentError)
{
    try {
        GetParam().convert();
        FAIL() << "no value expected";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

// The numbers lie outside the enumerations. The -1 for `Protocol_Type` is the telling one: as
// `std::uint32_t` it becomes 4294967295 and is refused, while the signed -1 is `UNKNOWN`, as the
// test below shows.
INSTANTIATE_TEST_SUITE_P(
    Enumerations, UnknownEnumValue,
    ::testing::Values(UnknownValueCase{"ClientType", [] { fromValue<Client_Type>(7); },
                                       "Unknown value for Client_Type: 7"},
                      UnknownValueCase{"DynamicArrayType",
                                       [] { fromValue<DynamicArrayTypeEnum>(4); },
                                       "Unknown value for DynamicArrayTypeEnum: 4"},
                      UnknownValueCase{"StoringStatus", [] { fromValue<Storing_Status>(6); },
                                       "Unknown value for Storing_Status: 6"},
                      UnknownValueCase{"ProtocolReadUnsigned",
                                       [] { fromValue<Protocol_Type>(std::uint32_t(-1)); },
                                       "Unknown value for Protocol_Type: 4294967295"},
                      UnknownValueCase{"ConnectionStatus", [] { fromValue<ConnectionStatus>(-1); },
                                       "Unknown value for ConnectionStatus: -1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NativeEnumerations, KnownNumbersGiveTheirValues)
{
    EXPECT_EQ(fromValue<Protocol_Type>(std::int32_t(-1)), Protocol_Type::UNKNOWN);
    EXPECT_EQ(fromValue<Client_Type>(2), Client_Type::VIEW_ONLY);
    EXPECT_EQ(fromValue<Storing_Status>(5), Storing_Status::writingToFile);
    EXPECT_EQ(fromValue<My_Sample_Type_Enum>(-1), My_Sample_Type_Enum::CT_INVALID);
    EXPECT_EQ(fromValue<Multi_Reader_Error_Enum>(0), Multi_Reader_Error_Enum::FAULTY_SIGNALS_ERROR);
}

TEST(NativeEnumerations, StatusFieldsOfARecordAreReadByNumber)
{
    DeviceStatusEvent event{};
    const std::uint32_t reconnecting = 2;
    const std::uint32_t seven = 7;
    // The numbers are copied in as bytes, so a field can hold 7, which is no known value.
    // `sync_error` is left at zero by the initializer and reads as `UNDEFINED`; the 7 in
    // `sync_tracking` raises only when that field is read.
    std::memcpy(&event.connection_status, &reconnecting, sizeof reconnecting);
    std::memcpy(&event.sync_tracking, &seven, sizeof seven);
    EXPECT_EQ(connectionStatusOf(event), ConnectionStatus::RECONNECTING);
    EXPECT_EQ(syncErrorOf(event), SyncError::UNDEFINED);
    EXPECT_THROW(syncTrackingOf(event), std::invalid_argument);
}

TEST(NativeTexts, ListsAndTextsAreCopiedForTheCall)
{
    NativeTextList empty({});
    EXPECT_EQ(empty.record().count, 0u);
    EXPECT_EQ(empty.record().items, nullptr) << "an empty list allocates no array";

    NativeTextList serials({QStringLiteral("QV-1001"), QStringLiteral("Grüße")});
    // The record points at memory that the list owns, so the list has to stay alive while the
    // record is read.
    const ArrayOfStrings record = serials.record();
    ASSERT_EQ(record.count, 2u);
    EXPECT_STREQ(record.items[0], "QV-1001");
    // In UTF-8 ü is C3 BC and ß is C3 9F. The final e is written as \x65 because a hex escape
    // takes every hex digit that follows, so a plain e would become part of the \x9F.
    EXPECT_STREQ(record.items[1], "Gr\xC3\xBC\xC3\x9F\x65");

    EXPECT_STREQ(NativeText(QStringLiteral("µ")).get(), "\xC2\xB5");
}

TEST(NativeTexts, FStringsAreReadInlineOrFromTheHeapStrictly)
{
    FakeLibrary library;
    library.symbols["F_String_cstr"] = reinterpret_cast<void*>(&fakeCstr);
    NativeOpenDAQSupportAppBindings bindings(library.lookup());

    F_String inlineText{};
    std::strcpy(inlineText.inline_buffer, "short");
    EXPECT_EQ(fStringToString(bindings, &inlineText), QString()) << "length 0 reads as empty";
    inlineText.length = 5;
    EXPECT_EQ(fStringToString(bindings, &inlineText), QStringLiteral("short"));

    char heap[] = "a text longer than twenty-two bytes";
    F_String heapText{};
    heapText.is_heap = true;
    heapText.data = heap;
    heapText.length = std::strlen(heap);
    EXPECT_EQ(fStringToString(bindings, &heapText), QString::fromLatin1(heap));

    // C3 opens a two-byte sequence, but the bracket is no continuation byte, so strict decoding
    // fails and gives no text.
    char broken[] = "\xC3(";
    heapText.data = broken;
    EXPECT_EQ(fStringToString(bindings, &heapText), QString()) << "bad UTF-8 reads as empty";
}

TEST(NativeLibrary, OpensThePlugInByItsBareNameAndFindsItsFunctions)
{
    NativeOpenDAQSupportAppBindings bindings(openPlatformLibrary());
    F_String text{};
    std::strcpy(text.inline_buffer, "QV-1001");
    text.length = 7;
    text.capacity = F_STRING_INLINE_CAPACITY;
    EXPECT_EQ(fStringToString(bindings, &text), QStringLiteral("QV-1001"));
    EXPECT_FALSE(bindings.is_assigned(nullptr));

    AppContext context{};
    context.config_request_timeout_ms = 20000;
    context.inactivity_timeout_ms = 7;
    // Both fields start at non-zero values, so a kept field differs from a changed one: after the
    // call the request timeout is still 20000, while the inactivity timeout has gone from 7 to 0.
    bindings.set_connection_timeouts(&context, 0, -5);
    EXPECT_EQ(context.config_request_timeout_ms, 20000);
    EXPECT_EQ(context.inactivity_timeout_ms, 0);
}

TEST(NativeLibrary, AMissingLibraryNamesTheLoadersReason)
{
    try {
        openPlatformLibrary("libquorvanem_no_such_plugin.so");
        FAIL() << "the library does not exist";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        // `rfind` with position 0 can match only at the start, so this tests the prefix. What
        // follows is the loader's own wording, of which only a part is compared.
        EXPECT_EQ(text.rfind("Failed to open libquorvanem_no_such_plugin.so: ", 0), 0u) << text;
        EXPECT_NE(text.find("cannot open shared object file"), std::string::npos) << text;
    }
}

} // namespace
