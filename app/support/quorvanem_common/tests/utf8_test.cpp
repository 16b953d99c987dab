#include "quorvanem/common/utf8.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using common::Utf8Problem;

struct BadCase
{
    std::string bytes;
    Utf8Problem problem;
    std::size_t offset;
};

class BadUtf8 : public testing::TestWithParam<BadCase>
{};

TEST_P(BadUtf8, IsReportedWithItsPlaceNotReplaced)
{
    const auto& [bytes, problem, offset] = GetParam();
    const auto fault = common::findUtf8Fault(bytes);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->problem, problem);
    EXPECT_EQ(fault->offset, offset);
    EXPECT_FALSE(common::tryDecodeUtf8(bytes).has_value());
    try {
        common::decodeUtf8(bytes);
        ADD_FAILURE() << "decoded";
    } catch (const common::Utf8Error& error) {
        EXPECT_EQ(error.fault().offset, offset);
        EXPECT_NE(std::string(error.what()).find(std::to_string(offset)), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadUtf8,
    testing::Values(BadCase{"ab\x80", Utf8Problem::InvalidByte, 2},
                    BadCase{"\xFF", Utf8Problem::InvalidByte, 0},
                    BadCase{"\xF5\x80\x80\x80", Utf8Problem::InvalidByte, 0},
                    BadCase{"x\xC3", Utf8Problem::Unfinished, 1},
                    BadCase{"\xE2\x82", Utf8Problem::Unfinished, 0},
                    BadCase{"\xE2\x82"
                            "a",
                            Utf8Problem::Unfinished, 0},
                    BadCase{"\xC0\xAF", Utf8Problem::Overlong, 0},
                    BadCase{"\xE0\x80\xAF", Utf8Problem::Overlong, 0},
                    BadCase{"\xF0\x82\x82\xAC", Utf8Problem::Overlong, 0},
                    BadCase{"ok\xED\xA0\x80", Utf8Problem::Surrogate, 2},
                    BadCase{"\xF4\x90\x80\x80", Utf8Problem::OutOfRange, 0},
                    // The fast ASCII path must still see a bad byte at the end of a block.
                    BadCase{"abcdefg\x80", Utf8Problem::InvalidByte, 7},
                    BadCase{"abcdefghijklmno\xC3", Utf8Problem::Unfinished, 15}));

TEST(Utf8, DecodesValidTextOfEveryLength)
{
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\x9B\xEF\xBF\xBF\xF4\x8F\xBF\xBF";
    EXPECT_TRUE(common::isValidUtf8(text));
    const QString decoded = common::decodeUtf8(text);
    EXPECT_EQ(decoded.size(), 1 + 1 + 1 + 2 + 1 + 2);
    EXPECT_EQ(common::encodeUtf8(decoded), text);
    EXPECT_EQ(common::decodeUtf8(std::string_view("nul\0inside", 10)).size(), 10);
}

TEST(Utf8, ZeroTerminatedTextsAndNull)
{
    EXPECT_EQ(common::decodeUtf8("abc"), QStringLiteral("abc"));
    EXPECT_TRUE(common::decodeUtf8(static_cast<const char*>(nullptr)).isEmpty());
    EXPECT_THROW(common::decodeUtf8("\xC3("), common::Utf8Error);
}

TEST(Utf8, EncodingRefusesAnUnpairedSurrogate)
{
    QString text = QStringLiteral("ab");
    text.append(QChar(0xD800));
    try {
        common::encodeUtf8(text);
        ADD_FAILURE() << "encoded";
    } catch (const common::Utf8Error& error) {
        EXPECT_EQ(error.fault().problem, Utf8Problem::LoneSurrogate);
        EXPECT_EQ(error.fault().offset, 2u);
    }
    QString reversed;
    reversed.append(QChar(0xDC00));
    reversed.append(QChar(0xD800));
    EXPECT_THROW(common::encodeUtf8(reversed), common::Utf8Error);
}

} // namespace
