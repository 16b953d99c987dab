#include "mossbrine/mossbrine_plugin.h"
#include "strings/f_string.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Owns one record for a test and frees it at the end.
struct Text
{
    F_String record{};
    explicit Text(const std::string& value = {}) { F_String_from_cstr(&record, value.c_str()); }
    ~Text() { F_String_free(&record); }
    std::string str() const { return F_String_cstr(&record); }
};

struct SizeCase
{
    size_t length;
    bool onHeap;
    size_t capacity;
};

class FStringSizes : public testing::TestWithParam<SizeCase>
{};

TEST_P(FStringSizes, ShortTextsStayInlineLongerOnesGoToTheHeap)
{
    const SizeCase c = GetParam();
    const std::string value(c.length, 'x');
    Text text(value);
    EXPECT_EQ(text.record.is_heap, c.onHeap);
    EXPECT_EQ(text.record.capacity, c.capacity);
    EXPECT_EQ(text.record.length, c.length);
    EXPECT_EQ(text.str(), value);
    if (!c.onHeap) {
        EXPECT_EQ(F_String_cstr(&text.record), text.record.inline_buffer);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, FStringSizes,
                         testing::Values(SizeCase{0, false, 22}, SizeCase{1, false, 22},
                                         SizeCase{22, false, 22}, SizeCase{23, true, 23},
                                         SizeCase{200, true, 200}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                             return "Length" + std::to_string(info.param.length);
                         });

TEST(FString, AZeroedRecordIsTheEmptyText)
{
    F_String zero{};
    EXPECT_STREQ(F_String_cstr(&zero), "");
    EXPECT_STREQ(F_String_cstr(nullptr), "");
    F_String_free(&zero);
    F_String_free(nullptr);
    free_f_string(zero);
}

TEST(FString, AByteCopyOfAnInlineRecordReadsItsOwnText)
{
    Text original("inline text");
    F_String copy;
    std::memcpy(&copy, &original.record, sizeof copy);
    F_String_from_cstr(&original.record, "changed");
    EXPECT_STREQ(F_String_cstr(&copy), "inline text");
    EXPECT_EQ(F_String_cstr(&copy), copy.inline_buffer);
}

TEST(FString, CreateSizesAnEmptyRecordForTheLength)
{
    Text text(std::string(40, 'a'));
    F_String_create(&text.record, 30);
    EXPECT_TRUE(text.record.is_heap);
    EXPECT_EQ(text.record.capacity, 30u);
    EXPECT_EQ(text.record.length, 0u);
    EXPECT_EQ(text.str(), "");
    F_String_create(&text.record, 5);
    EXPECT_FALSE(text.record.is_heap);
    EXPECT_EQ(text.record.capacity, 22u);
}

TEST(FString, CopyingAnEmptySourceIntoAHeapTextLeavesAnEmptyInlineText)
{
    Text destination(std::string(50, 'd'));
    Text empty;
    ASSERT_TRUE(F_String_copy(&destination.record, &empty.record));
    EXPECT_FALSE(destination.record.is_heap);
    EXPECT_EQ(destination.record.capacity, 22u);
    EXPECT_EQ(destination.str(), "");
}

TEST(FString, CopyGrowsTheDestinationToTheSourceLength)
{
    const std::string longText(60, 'l');
    Text source(longText);
    F_String destination{};
    ASSERT_TRUE(F_String_copy(&destination, &source.record));
    EXPECT_TRUE(destination.is_heap);
    EXPECT_EQ(destination.capacity, 60u);
    EXPECT_EQ(std::string(F_String_cstr(&destination)), longText);

    Text shortSource("short");
    ASSERT_TRUE(F_String_copy(&destination, &shortSource.record));
    EXPECT_STREQ(F_String_cstr(&destination), "short");
    EXPECT_FALSE(F_String_copy(nullptr, &source.record));
    EXPECT_FALSE(F_String_copy(&destination, nullptr));
    F_String_free(&destination);
}

TEST(FString, ResizingAHeapTextBelowTheInlineCapacityKeepsItsStartInline)
{
    Text text("abcdefghijklmnopqrstuvwxyz0123");
    ASSERT_TRUE(F_String_resize(&text.record, 10));
    EXPECT_FALSE(text.record.is_heap);
    EXPECT_EQ(text.record.capacity, 22u);
    EXPECT_EQ(text.str(), "abcdefghij");
    EXPECT_FALSE(F_String_resize(&text.record, 0));
    EXPECT_FALSE(F_String_resize(nullptr, 5));
}

TEST(FString, ResizingAnInlineTextAboveTheInlineCapacityMovesItToTheHeap)
{
    Text text("moving");
    ASSERT_TRUE(F_String_resize(&text.record, 64));
    EXPECT_TRUE(text.record.is_heap);
    EXPECT_EQ(text.record.capacity, 64u);
    EXPECT_EQ(text.str(), "moving");
}

TEST(FString, AppendingPastTheInlineCapacityDoublesIt)
{
    Text text("12345678901234567890");
    ASSERT_TRUE(F_String_append_cstr(&text.record, "abcdefghij"));
    EXPECT_TRUE(text.record.is_heap);
    EXPECT_EQ(text.record.capacity, 44u);
    EXPECT_EQ(text.str(), "12345678901234567890abcdefghij");
    EXPECT_FALSE(F_String_append_cstr(nullptr, "x"));
}

TEST(FString, AppendingItsOwnTextSurvivesTheMoveToTheHeap)
{
    Text text("0123456789abcdef");
    ASSERT_TRUE(F_String_append_cstr(&text.record, F_String_cstr(&text.record)));
    EXPECT_EQ(text.str(), "0123456789abcdef0123456789abcdef");
}

TEST(FString, ContainsAndEqual)
{
    Text text("daqref://device0");
    Text same("daqref://device0");
    Text other("daqref://device1");
    EXPECT_TRUE(F_String_contains(&text.record, "daqref://"));
    EXPECT_FALSE(F_String_contains(&text.record, "daq.nd://"));
    EXPECT_FALSE(F_String_contains(nullptr, "x"));
    EXPECT_FALSE(F_String_contains(&text.record, nullptr));
    EXPECT_TRUE(F_String_equal(&text.record, &same.record));
    EXPECT_FALSE(F_String_equal(&text.record, &other.record));
}

TEST(FString, FreeFStringReleasesTheBufferOfThePassedCopy)
{
    F_String text{};
    F_String_from_cstr(&text, std::string(100, 'h').c_str());
    free_f_string(text); // the sanitizers see a leak if this frees nothing
}

TEST(FStringBuilder, DoublesFromThirtyTwoAndBuildsInlineOrHeapCopies)
{
    F_String_Builder builder;
    F_String_Builder_init(&builder);
    F_String empty = F_String_Builder_build(&builder);
    EXPECT_STREQ(F_String_cstr(&empty), "");

    ASSERT_TRUE(F_String_Builder_append(&builder, "short"));
    EXPECT_EQ(builder.capacity, 32u);
    F_String shortText = F_String_Builder_build(&builder);
    EXPECT_FALSE(shortText.is_heap);
    EXPECT_STREQ(F_String_cstr(&shortText), "short");

    ASSERT_TRUE(F_String_Builder_append(&builder, std::string(100, 'b').c_str()));
    EXPECT_EQ(builder.capacity, 128u);
    F_String longText = F_String_Builder_build(&builder);
    EXPECT_TRUE(longText.is_heap);
    EXPECT_EQ(std::string(F_String_cstr(&longText)), "short" + std::string(100, 'b'));
    EXPECT_FALSE(F_String_Builder_append(&builder, nullptr));

    F_String_free(&longText);
    F_String_Builder_free(&builder);
    EXPECT_EQ(builder.data, nullptr);
    EXPECT_EQ(builder.capacity, 0u);
}

} // namespace
