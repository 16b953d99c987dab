#include "growable_array.h"
#include "live/reading_samples.h"
#include "live/sample_data_map.h"
#include "live_tree.h"
#include "mossbrine/mossbrine_plugin.h"
#include "strings/f_string.h"

#include <cstring>
#include <gtest/gtest.h>
#include <opendaq/sample_conversion.h>
#include <vector>

namespace {

using mossbrine::testing::timeDescriptor;
using mossbrine::testing::valueDescriptor;

TEST(SampleDataMap, AnExistingEntryKeepsItsValueStorageAndTakesTheNewDomainType)
{
    AppContext context{};
    const auto signal = daq::Signal(daq::Context(), nullptr, "s");
    ASSERT_TRUE(
        add_signal_to_buffer(&context.data_map, signal, DynamicArrayTypeEnum::DM_LONG_LONG));
    ASSERT_EQ(context.data_map.count, 1u);
    SignalData& entry = *context.data_map.items[0].value;
    EXPECT_STREQ(context.data_map.items[0].key, "/s");
    EXPECT_EQ(entry.value_array.data_type, DynamicArrayTypeEnum::DM_DOUBLE);
    EXPECT_EQ(entry.domain_array.data_type, DynamicArrayTypeEnum::DM_LONG_LONG);

    ASSERT_TRUE(mossbrine::setDoublesLength(entry.value_array, 16));
    ASSERT_TRUE(mossbrine::setTicksLength(entry.domain_array, 16));
    entry.value_array.count = entry.domain_array.count = 16;
    entry.linear_domain = true;
    const double* storage = entry.value_array.data.doubles;

    ASSERT_TRUE(add_signal_to_buffer(&context.data_map, signal, DynamicArrayTypeEnum::DM_NONE));
    EXPECT_EQ(context.data_map.count, 1u);
    EXPECT_EQ(entry.value_array.data.doubles, storage);
    EXPECT_EQ(entry.value_array.count, 0u);
    EXPECT_EQ(mossbrine::arrayLength(entry.value_array.data.doubles), 0u);
    EXPECT_EQ(entry.domain_array.data.long_longs, nullptr);
    EXPECT_EQ(entry.domain_array.data_type, DynamicArrayTypeEnum::DM_NONE);
    EXPECT_FALSE(entry.linear_domain);

    EXPECT_THROW(add_signal_to_buffer(&context.data_map, nullptr, DynamicArrayTypeEnum::DM_NONE),
                 daq::InvalidParameterException);
    reset_buffer(&context);
    EXPECT_EQ(context.data_map.count, 0u);
    EXPECT_EQ(context.data_map.items, nullptr);
}

TEST(SampleDataMap, ResettingFreesTextsToo)
{
    AppContext context{};
    const ptrdiff_t index =
        mossbrine::addEntry(context.data_map, "/texts", DynamicArrayTypeEnum::DM_NONE);
    SignalData& entry = *context.data_map.items[index].value;
    entry.value_array.data_type = DynamicArrayTypeEnum::DM_STRING;
    stbds_arrput(entry.value_array.data.strings, strdup("{}"));
    stbds_arrput(entry.value_array.data.strings, strdup("[]"));
    entry.value_array.count = 2;
    reset_buffer(&context);
    EXPECT_EQ(context.data_map.items, nullptr);
}

TEST(SampleDataMap, AnEmptyErrorListIsLeftAlone)
{
    Multi_Reader_Error_List list{};
    list.count = 3;
    free_multi_reader_error_list(&list);
    EXPECT_EQ(list.count, 3u);
    free_multi_reader_error_list(nullptr);

    Multi_Reader_Error_List filled{};
    Multi_Reader_Error& error = mossbrine::arrayAppendZeroed(filled.errors);
    filled.count = 1;
    F_String& id = mossbrine::arrayAppendZeroed(error.error.faulty_signals.signal_ids);
    F_String_from_cstr(&id, "a signal id that is long enough for the heap");
    error.error.faulty_signals.count = 1;
    free_multi_reader_error_list(&filled);
    EXPECT_EQ(filled.errors, nullptr);
}

TEST(LinearDomain, EquidistantTicksBecomeStartAndStep)
{
    using Type = DynamicArrayTypeEnum;
    struct Case
    {
        std::vector<long long> ticks;
        double scale;
        bool linear;
        double start, delta;
        // The explicit times, as the array's type holds them.
        Type type;
        std::vector<double> kept;
    };
    const Case cases[] = {
        {{100, 110, 120}, 1.0, true, 100.0, 10.0, Type::DM_LONG_LONG, {}},
        {{100, 110, 125}, 1.0, false, 0, 0, Type::DM_LONG_LONG, {100, 110, 125}},
        {{7}, 2.0, true, 14.0, 0.0, Type::DM_LONG_LONG, {}},
        {{}, 1.0, true, 0, 0, Type::DM_LONG_LONG, {}},
        {{4, 6, 10}, 0.5, false, 0, 0, Type::DM_LONG_LONG, {2, 3, 5}},
        // Scaled below 1 the times keep their fractions instead of collapsing to 0, 0, 0.
        {{3, 5, 9}, 0.5, false, 0, 0, Type::DM_DOUBLE, {1.5, 2.5, 4.5}},
        {{100, 110, 125}, 0.001, false, 0, 0, Type::DM_DOUBLE, {0.1, 0.11, 0.125}},
    };
    for (const Case& c : cases) {
        SignalData entry{};
        for (long long tick : c.ticks)
            stbds_arrput(entry.domain_array.data.long_longs, tick);
        const bool linear = compressLinearDomain(&entry, entry.domain_array.data.long_longs,
                                                 c.ticks.size(), c.scale);
        EXPECT_EQ(linear, c.linear);
        EXPECT_EQ(entry.linear_domain, c.linear);
        EXPECT_EQ(entry.domain_start, c.start);
        EXPECT_EQ(entry.domain_delta, c.delta);
        EXPECT_EQ(entry.domain_array.data_type, c.type);
        EXPECT_EQ(entry.domain_array.count, c.kept.size());
        for (size_t i = 0; i < c.kept.size(); ++i) {
            if (c.type == Type::DM_DOUBLE)
                EXPECT_DOUBLE_EQ(entry.domain_array.data.doubles[i], c.kept[i]);
            else
                EXPECT_EQ(entry.domain_array.data.long_longs[i], c.kept[i]);
        }
        stbds_arrfree(entry.domain_array.data.long_longs);
    }
}

// The same signal read once with a uniform and once with an uneven domain: both encodings give
// the same times for the same ticks.
TEST(LinearDomain, UniformAndExplicitTimesOfOneSignalAgree)
{
    for (const double scale : {1.0, 0.001, 0.25}) {
        SignalData uniform{};
        for (long long tick : {100, 110, 120})
            stbds_arrput(uniform.domain_array.data.long_longs, tick);
        ASSERT_TRUE(compressLinearDomain(&uniform, uniform.domain_array.data.long_longs, 3, scale));
        SignalData uneven{};
        for (long long tick : {100, 110, 125})
            stbds_arrput(uneven.domain_array.data.long_longs, tick);
        ASSERT_FALSE(compressLinearDomain(&uneven, uneven.domain_array.data.long_longs, 3, scale));
        const auto timeAt = [&](size_t i) {
            return uneven.domain_array.data_type == DynamicArrayTypeEnum::DM_DOUBLE
                       ? uneven.domain_array.data.doubles[i]
                       : static_cast<double>(uneven.domain_array.data.long_longs[i]);
        };
        for (size_t i = 0; i < 2; ++i)
            EXPECT_DOUBLE_EQ(timeAt(i), uniform.domain_start + uniform.domain_delta * i)
                << "scale " << scale << ", sample " << i;
        stbds_arrfree(uniform.domain_array.data.long_longs);
        stbds_arrfree(uneven.domain_array.data.long_longs);
    }
}

TEST(TickScale, SecondsBecomeMicroseconds)
{
    const auto context = daq::Context();
    const auto value = daq::Signal(context, nullptr, "v");
    const auto time = daq::Signal(context, nullptr, "t");
    value.setDomainSignal(time);
    time.setDescriptor(timeDescriptor(1, 1000000));
    EXPECT_EQ(getDomainTickScale(value), 1.0);
    time.setDescriptor(daq::DataDescriptorBuilderCopy(timeDescriptor(1, 1000))
                           .setUnit(daq::Unit("ticks"))
                           .build());
    EXPECT_EQ(getDomainTickScale(value), 0.001);
    time.setDescriptor(
        daq::DataDescriptorBuilderCopy(timeDescriptor(1, 1000)).setUnit(nullptr).build());
    EXPECT_EQ(getDomainTickScale(value), 0.001) << "a domain without unit keeps its bare ticks";
    time.setDescriptor(valueDescriptor(daq::SampleType::Int64, nullptr));
    EXPECT_THROW(getDomainTickScale(value), daq::InvalidParameterException);
    EXPECT_THROW(getDomainTickScale(time), daq::InvalidParameterException);
}

TEST(SampleConversion, UnsignedSixtyFourBitSamplesStayPositive)
{
    const uint64_t sample = uint64_t{1} << 63;
    double converted = 0;
    daq::convertSamples<double>(daq::SampleType::UInt64, &sample, &converted, 1);
    EXPECT_EQ(converted, 9223372036854775808.0);
}

} // namespace
