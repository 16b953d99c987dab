#include "quorvanem/common/ordered_collections.h"
#include "quorvanem/common/text_form.h"
#include "quorvanem/common/text_trim.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using common::OrderedMap;
using common::OrderedSet;
using common::textForm;

struct Ratio
{
    std::int64_t numerator;
    std::int64_t denominator;
    std::string toString() const
    {
        return "Ratio(" + std::to_string(numerator) + "/" + std::to_string(denominator) + ")";
    }
};

TEST(TextForm, ScalarsAsTheScreensShowThem)
{
    EXPECT_EQ(textForm(true), "true");
    EXPECT_EQ(textForm(false), "false");
    EXPECT_EQ(textForm(42), "42");
    EXPECT_EQ(textForm(-7LL), "-7");
    EXPECT_EQ(textForm(2.0), "2.0");
    EXPECT_EQ(textForm(1e21), "1e+21");
    EXPECT_EQ(textForm(std::string("abc")), "abc");
    EXPECT_EQ(textForm("lit"), "lit");
    EXPECT_EQ(textForm(nullptr), "null");
    EXPECT_EQ(textForm(std::optional<int>()), "null");
    EXPECT_EQ(textForm(std::optional<double>(0.5)), "0.5");
    EXPECT_EQ(textForm(QString::fromUtf8("µV")), "µV");
    EXPECT_EQ(textForm(Ratio{3, 4}), "Ratio(3/4)");
}

TEST(TextForm, CollectionsInOrder)
{
    EXPECT_EQ(textForm(std::vector<std::string>{"a", "b"}), "[a, b]");
    EXPECT_EQ(textForm(std::vector<int>{}), "[]");
    EXPECT_EQ(textForm(std::vector<std::vector<double>>{{1.0}, {0.25, 1e-7}}),
              "[[1.0], [0.25, 1e-7]]");

    OrderedMap<std::string, int> map;
    map["b"] = 2;
    map["a"] = 1;
    map["b"] = 3; // a new value keeps the old place
    EXPECT_EQ(textForm(map), "{b: 3, a: 1}");

    OrderedSet<std::string> set{"z", "a", "z", "m"};
    EXPECT_EQ(textForm(set), "{z, a, m}");

    std::map<int, std::vector<bool>> sorted{{2, {true}}, {1, {}}};
    EXPECT_EQ(textForm(sorted), "{1: [], 2: [true]}");
}

TEST(TextForm, VariantsAndJsonValues)
{
    using Plain = std::variant<std::monostate, bool, std::int64_t, double, std::string>;
    EXPECT_EQ(textForm(std::vector<Plain>{std::monostate{}, true, std::int64_t{1}, 1.0,
                                          std::string("x")}),
              "[null, true, 1, 1.0, x]");
    EXPECT_EQ(textForm(common::Json{{"a", {1, 2.5}}}), "{a: [1, 2.5]}");
    EXPECT_EQ(common::joinedTextForms(std::vector<double>{1.0, 2.5}, ","), "1.0,2.5");
}

TEST(OrderedCollections, EraseKeepsTheOrderOfTheRest)
{
    OrderedMap<int, std::string> map;
    for (int key : {5, 3, 9, 1})
        map[key] = std::to_string(key);
    map.erase(3);
    EXPECT_EQ(textForm(map), "{5: 5, 9: 9, 1: 1}");
    map[3] = "back";
    EXPECT_EQ(textForm(map), "{5: 5, 9: 9, 1: 1, 3: back}");
}

TEST(Trimmed, RemovesAsciiAndUnicodeBlanksOnly)
{
    EXPECT_EQ(common::trimmed("  a b \t\r\n"), "a b");
    EXPECT_EQ(common::trimmed("\xC2\xA0\xE2\x80\x83x\xE3\x80\x80\xEF\xBB\xBF"), "x");
    EXPECT_EQ(common::trimmed(" \xC2\xA0 "), "");
    EXPECT_EQ(common::trimmed("\xC3\xA9"), "\xC3\xA9");
    EXPECT_EQ(common::trimmed(""), "");
}

} // namespace
