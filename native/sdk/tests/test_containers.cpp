#include <coretypes/coretypes.h>
#include <gtest/gtest.h>

using namespace daq;

namespace {

TEST(Dict, KeepsInsertionOrderAndReplacesInPlace)
{
    auto dict = Dict<IString, IInteger>();
    for (const char* key : {"zeta", "alpha", "mid", "beta"})
        dict.set(String(key), Integer(static_cast<Int>(dict.getCount())));
    dict.set(String("alpha"), Integer(100));

    std::vector<std::string> keys;
    for (const auto& key : dict.getKeyList())
        keys.push_back(key.toStdString());
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "mid", "beta"}));
    EXPECT_EQ(dict.get(String("alpha")).getValue(), 100);
    EXPECT_EQ(dict.getValueList().getItemAt(1).getValue(), 100);

    EXPECT_EQ(dict.remove(String("alpha")).getValue(), 100);
    keys.clear();
    for (const auto& key : dict.getKeyList())
        keys.push_back(key.toStdString());
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "mid", "beta"}));
}

TEST(Dict, LooksUpByValueAndReportsMissingKeys)
{
    auto dict = Dict<IBaseObject, IBaseObject>();
    dict.set(1, "one");
    dict.set("1", "text one");
    EXPECT_EQ(dict.getCount(), 2u);
    EXPECT_EQ(dict.get(Integer(1)).toString(), "one");
    EXPECT_TRUE(dict.hasKey(String("1")));
    EXPECT_FALSE(dict.hasKey(2));
    EXPECT_THROW(dict.get(2), NotFoundException);
    EXPECT_THROW(dict.set(BaseObjectPtr(), 1), ArgumentNullException);
}

TEST(Dict, TypedDictionariesRefuseOtherKinds)
{
    auto dict = Dict<IString, IInteger>();
    auto raw = dict.asPtr<IDict>();
    EXPECT_EQ(raw->set(Integer(1), Integer(1)), OPENDAQ_ERR_INVALIDTYPE);
    clearErrorInfo();
    EXPECT_EQ(dict.getCount(), 0u);
}

TEST(List, TypedItemsNullsAndBounds)
{
    auto list = List<IInteger>({1, 2, 3});
    list.pushFront(0);
    list.insertAt(4, 4);
    list.pushBack(nullptr);
    EXPECT_EQ(list.getCount(), 6u);
    EXPECT_FALSE(list.getItemAt(5).assigned());
    EXPECT_EQ(list.popFront().getValue(), 0);
    EXPECT_EQ(list.removeAt(1).getValue(), 2);
    Int sum = 0;
    for (const auto& item : list)
        if (item.assigned())
            sum += item.getValue();
    EXPECT_EQ(sum, 1 + 3 + 4);
    EXPECT_THROW(list.insertAt(10, 1), OutOfRangeException);

    BaseObjectPtr anyList = list;
    auto raw = anyList.asPtr<IList>();
    EXPECT_EQ(raw->pushBack(String("x")), OPENDAQ_ERR_INVALIDTYPE);
    clearErrorInfo();
}

TEST(Containers, FrozenContainersRefuseChanges)
{
    auto list = List<IBaseObject>({1});
    auto dict = Dict<IBaseObject, IBaseObject>();
    list.as<IFreezable>()->freeze();
    dict.as<IFreezable>()->freeze();
    EXPECT_THROW(list.pushBack(2), FrozenException);
    EXPECT_THROW(list.clear(), FrozenException);
    EXPECT_THROW(dict.set(1, 2), FrozenException);
    EXPECT_EQ(list.getCount(), 1u);
}

TEST(Containers, CompareByContent)
{
    EXPECT_TRUE(List<IBaseObject>({1, "a"}).equals(List<IBaseObject>({1, "a"})));
    EXPECT_FALSE(List<IBaseObject>({1, "a"}).equals(List<IBaseObject>({"a", 1})));
    auto a = Dict<IBaseObject, IBaseObject>();
    auto b = Dict<IBaseObject, IBaseObject>();
    a.set("x", 1);
    a.set("y", 2);
    b.set("y", 2);
    b.set("x", 1);
    EXPECT_TRUE(a.equals(b));
    EXPECT_EQ(a.toString(), "{x: 1, y: 2}");
}

TEST(Containers, ContainersHoldingThemselvesAreFreedByDispose)
{
    auto list = List<IBaseObject>();
    list.pushBack(list);
    list.dispose();
}

} // namespace
