// Plain values to openDAQ objects and back.
#include "quorvanem/common/utf8.h"
#include "tree_fixture.h"

#include <cmath>
#include <coreobjects/property_object_ptr.h>
#include <coretypes/function_ptr.h>
#include <coretypes/type_ptrs.h>
#include <limits>

namespace opendaq::testing {
namespace {

// Converts plain values to SDK objects and back, and follows the references on the way. toDaq
// gives the caller one new reference; fromDaq, readOwnedDaqString and the drain functions consume
// the one they are given, also when they throw. Tests that want to look at an object afterwards
// therefore add a reference first and release it at the end. What has no plain form comes back as
// a wrapper that owns its handle.
class Values : public TreeTest
{
protected:
    // toDaq, then fromDaq, which consumes the reference toDaq made.
    PlainValue roundTrip(const PlainValue& value) const
    {
        return fromDaq(toDaq(value, runtime), runtime);
    }

    template <typename T>
    void expectWrapper(const PlainValue& value, void* handle) const
    {
        const auto* wrapper = std::get_if<DaqObjectPtr>(&value);
        // A failed ASSERT leaves only this helper; the test that called it runs on.
        ASSERT_NE(wrapper, nullptr) << T::typeName;
        EXPECT_EQ((*wrapper)->className(), std::string(T::typeName));
        EXPECT_NE(dynamic_cast<const T*>(wrapper->get()), nullptr);
        EXPECT_TRUE((*wrapper)->owned());
        EXPECT_EQ((*wrapper)->handle(), handle);
    }
};

struct RoundTripCase
{
    const char* name;
    PlainValue value;
};

TEST_F(Values, EveryPlainKindComesBackAsItWent)
{
    // Mixes key kinds, puts a null inside a list and uses a ratio with a negative numerator; the
    // case named "nested" holds it at two depths.
    PlainMap nested{{"inner", PlainList{1, PlainValue(), "x"}}, {7, Ratio(-1, 3)}};
    const RoundTripCase cases[] = {
        {"null", PlainValue()},
        {"true", true},
        {"false", false},
        {"integer", -42},
        {"largest integer", std::numeric_limits<std::int64_t>::max()},
        {"float", 2.5},
        {"negative zero", -0.0},
        {"text", "abc"},
        {"empty text", ""},
        {"non-ASCII text", QStringLiteral("±10 V · µs")},
        {"ratio", Ratio(3, 4)},
        {"list", PlainList{1, "a", PlainList{true}}},
        {"list with a null item", PlainList{1, PlainValue(), "x"}},
        {"empty list", PlainList{}},
        {"map in insertion order", PlainMap{{2, "b"}, {1, "a"}}},
        {"nested", PlainList{nested, PlainMap{{"list", PlainList{2.0, nested}}}}},
        {"empty map", PlainMap{}},
    };
    for (const auto& c : cases) {
        const PlainValue back = roundTrip(c.value);
        EXPECT_EQ(back, c.value) << c.name;
        // The same alternative of the variant must come back, so that 2.0 does not return as an
        // integer nor true as a number.
        EXPECT_EQ(back.index(), c.value.index()) << c.name;
    }
    // Equality cannot show this, because -0.0 == 0.0; only the sign bit tells them apart.
    EXPECT_TRUE(std::signbit(std::get<double>(roundTrip(-0.0))));
    const auto map = std::get<PlainMap>(roundTrip(PlainMap{{2, "b"}, {1, "a"}}));
    // Key 2 was put in first and must come first; sorted keys would begin with 1.
    EXPECT_EQ(map.begin()->first, PlainValue(2));
    EXPECT_EQ(map.begin()->second, PlainValue("b"));
}

TEST_F(Values, AStringIsReadAndItsOneReferenceConsumed)
{
    void* text = toDaq("abc", runtime);
    // With this reference the count is 2; fromDaq takes one, and the 1 left keeps the string valid
    // for the check.
    daqBaseObject_addRef(text);
    EXPECT_EQ(referenceCount(text), 2);
    EXPECT_EQ(fromDaq(text, runtime), PlainValue("abc"));
    EXPECT_EQ(referenceCount(text), 1);
    daqBaseObject_releaseRef(text);
    EXPECT_TRUE(fromDaq(nullptr, runtime).isNull());
}

TEST_F(Values, ObjectsWithoutAPlainFormBecomeOwnedWrappers)
{
    const auto types = daq::TypeManager();
    types.addType(daq::StructType(
        "Pair", daq::List<daq::IString>({"a", "b"}),
        daq::List<daq::IType>({daq::SimpleType(daq::ctInt), daq::SimpleType(daq::ctString)})));
    auto fields = daq::Dict<daq::IString, daq::IBaseObject>();
    fields.set("a", daq::Integer(1));
    fields.set("b", "x");
    const auto pair = daq::Struct("Pair", fields, types);
    const auto mode = daq::EnumerationWithType(
        daq::EnumerationType("Mode", daq::List<daq::IString>({"Off", "On"})), "On");
    const auto procedure = daq::Procedure([] {});
    const auto function = daq::Function([] { return 1; });
    const auto object = daq::PropertyObject();
    // Borrowing does not take over the reference from find, so it is released by hand at the end
    // of the test.
    const auto channel = daq::BaseObjectPtr::borrow(static_cast<daq::IBaseObject*>(find("IO/AI0")));

    // The second argument is a null pointer that carries only the expected wrapper type. The count
    // goes up by one while the value lives, for the reference passed to fromDaq, and must return
    // to its start when the wrapper is destroyed.
    const auto expect = [&](const daq::BaseObjectPtr& sdkObject, auto typed) {
        using T = std::remove_pointer_t<decltype(typed)>;
        void* handle = sdkObject.getObject();
        const int before = referenceCount(handle);
        {
            const PlainValue value = fromDaq(newReference(sdkObject), runtime);
            expectWrapper<T>(value, handle);
            EXPECT_EQ(referenceCount(handle), before + 1) << T::typeName;
        }
        EXPECT_EQ(referenceCount(handle), before) << T::typeName;
    };
    expect(pair, static_cast<Struct*>(nullptr));
    expect(mode, static_cast<Enumeration*>(nullptr));
    expect(procedure, static_cast<GenericDaqObject*>(nullptr));
    expect(function, static_cast<GenericDaqObject*>(nullptr));
    expect(object, static_cast<GenericDaqObject*>(nullptr));
    expect(channel, static_cast<GenericDaqObject*>(nullptr)); // no core type at all
    daqBaseObject_releaseRef(channel.getObject());
}

TEST_F(Values, AComplexNumberIsReadButCannotBeWritten)
{
    const auto number = daq::ComplexNumber(1.0, -2.5);
    // Reading gives a plain Complex and no wrapper, yet toDaq has no way back, so such a value
    // cannot make a round trip.
    const PlainValue value = fromDaq(newReference(number), runtime);
    EXPECT_EQ(value, PlainValue(Complex(1.0, -2.5)));
    try {
        toDaq(value, runtime);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Cannot convert Complex to a daq object.");
    }
    // Nothing made before the failure stays alive.
    EXPECT_THROW(toDaq(PlainList{1, PlainMap{{"c", Complex(0, 0)}}}, runtime),
                 std::invalid_argument);
}

TEST_F(Values, WrappersGoOutAsTheirOwnHandleWithOneMoreReference)
{
    const auto channel = wrap<Channel>("IO/AI0");
    const int before = referenceCount(channel->handle());
    // No new object is made: the same handle goes out with one more reference, which the caller
    // releases, while the wrapper keeps its own.
    void* out = toDaq(PlainValue(channel), runtime);
    EXPECT_EQ(out, channel->handle());
    EXPECT_EQ(referenceCount(channel->handle()), before + 1);
    daqBaseObject_releaseRef(out);

    void* list = toDaq(PlainList{1, PlainValue(), "x"}, runtime);
    daqSizeT count = 0;
    daqList_getCount(static_cast<daqList*>(list), &count);
    EXPECT_EQ(count, 3u);
    // Starts as a pointer that is not null, so the check below proves that the call wrote the null
    // item.
    void* second = reinterpret_cast<void*>(1);
    daqList_getItemAt(static_cast<daqList*>(list), 1, &second);
    EXPECT_EQ(second, nullptr);
    daqBaseObject_releaseRef(list);

    channel->dispose();
    // A disposed wrapper has no reference to share, so it is refused instead of handing out its
    // old handle.
    EXPECT_THROW(toDaq(PlainValue(channel), runtime), StateError);
}

TEST_F(Values, BrokenUtf8IsNoOpenDaqFailureAndStillReleases)
{
    daqString* broken = nullptr;
    // The byte 0xff never occurs in valid UTF-8, so reading this string must fail.
    daqString_createString(&broken, "a\xff");
    // One reference for the failing read to consume and one for the count after it; the second
    // read below needs the same again.
    daqBaseObject_addRef(broken);
    EXPECT_THROW(fromDaq(broken, runtime), common::Utf8Error);
    EXPECT_EQ(referenceCount(broken), 1);
    daqBaseObject_addRef(broken);
    EXPECT_THROW(readOwnedDaqString(broken, runtime), common::Utf8Error);
    EXPECT_EQ(referenceCount(broken), 1);
    // The reference toDaq makes here is consumed by the read, so nothing has to be released.
    EXPECT_EQ(readOwnedDaqString(static_cast<daqString*>(toDaq("ok", runtime)), runtime), "ok");
    EXPECT_EQ(readOwnedDaqString(nullptr, runtime), std::nullopt);
    daqBaseObject_releaseRef(broken);
}

TEST_F(Values, DrainingListsReleasesTheListOnEveryPath)
{
    // A null list counts as empty in both forms, without an exception.
    EXPECT_TRUE(drainDaqList<Component>(nullptr, runtime).empty());
    EXPECT_TRUE(drainDaqListDynamic(nullptr, runtime).empty());

    daqList* channels = nullptr;
    daqDevice_getChannels(root, &channels, nullptr);
    // Consumes the list, while each wrapper owns a reference to its own channel and so outlives
    // it.
    const auto wrappers = drainDaqList<Channel>(channels, runtime);
    ASSERT_EQ(wrappers.size(), 2u);
    EXPECT_EQ(wrappers[1]->kind(), ComponentKind::channel);
    EXPECT_TRUE(wrappers[0]->owned());

    // The first item is a real channel and the second null, so the typed drain fails after it has
    // already made a wrapper.
    auto* withNull =
        static_cast<daqList*>(toDaq(PlainList{PlainValue(wrappers[0]), PlainValue()}, runtime));
    daqBaseObject_addRef(withNull);
    try {
        drainDaqList<Channel>(withNull, runtime);
        FAIL() << "no exception";
    } catch (const OpenDaqException& error) {
        EXPECT_STREQ(error.what(), "OpenDaqException(DAQ_ERR_ARGUMENT_NULL in Channel())");
    }
    // The list was released although the drain stopped halfway; the reference left is the one
    // added above.
    EXPECT_EQ(referenceCount(withNull), 1);
    // Takes the last reference to the list, so no release follows. Without a type to go by, the
    // channel becomes a GenericDaqObject, and the null item stays null instead of throwing.
    const PlainList items = drainDaqListDynamic(withNull, runtime);
    ASSERT_EQ(items.size(), 2u);
    expectWrapper<GenericDaqObject>(items[0], wrappers[0]->handle());
    EXPECT_TRUE(items[1].isNull());
}

TEST(PlainValues, RatioAndComplexTextsEqualityAndHashes)
{
    EXPECT_EQ(Ratio(3, 4).toDouble(), 0.75);
    EXPECT_EQ(Ratio(3, 4).toString(), "Ratio(3/4)");
    // A zero denominator is allowed and follows floating-point division: 1/0 is infinite and 0/0
    // is not a number.
    EXPECT_TRUE(std::isinf(Ratio(1, 0).toDouble()));
    EXPECT_TRUE(std::isnan(Ratio(0, 0).toDouble()));
    // Whole parts keep one decimal, so 1 is written as 1.0.
    EXPECT_EQ(Complex(1, -2.5).toString(), "Complex(1.0, -2.5)");
    EXPECT_EQ(Complex(0.1, 1e21).toString(), "Complex(0.1, 1e+21)");

    EXPECT_EQ(Complex(0.0, 1.0), Complex(-0.0, 1.0));
    // Equal values must have equal hashes, so the sign of a zero must not reach the hash, although
    // the bits of 0.0 and -0.0 differ.
    EXPECT_EQ(std::hash<Complex>{}(Complex(0.0, 1.0)), std::hash<Complex>{}(Complex(-0.0, 1.0)));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(Complex(nan, 0) == Complex(nan, 0));
    // Ratios are compared by their terms and not by value: 1/2 and 2/4 are both 0.5 but differ.
    EXPECT_NE(PlainValue(Ratio(1, 2)), PlainValue(Ratio(2, 4)));

    PlainMap map;
    map.set(0.0, "zero");
    map.set(Complex(0.0, 0.0), "origin");
    map.set(-0.0, "negative zero");
    map.set(Complex(-0.0, 0.0), "origin again");
    // Four calls leave two entries: -0.0 finds the key 0.0 and replaces "zero", and the second
    // complex zero replaces "origin". The float 0.0 and the complex zero remain separate keys.
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(*map.find(0.0), PlainValue("negative zero"));
    EXPECT_EQ(*map.find(Complex(0.0, -0.0)), PlainValue("origin again"));
    EXPECT_EQ(map.find(1), nullptr);
    EXPECT_EQ(map.find(0), nullptr); // an integer is not a float
}

} // namespace
} // namespace opendaq::testing
