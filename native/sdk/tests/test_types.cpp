#include "json_test_support.h"

#include <coretypes/coretypes.h>
#include <gtest/gtest.h>

using namespace daq;

namespace {

using daq::testing::managerWithTypes;

TEST(Enumerations, CarryTheValueTextAndInteger)
{
    const auto manager = managerWithTypes();
    const auto mode = Enumeration("Mode", "Run", manager);
    EXPECT_EQ(mode.getValue(), "Run");
    EXPECT_EQ(mode.getIntValue(), 2);
    EXPECT_EQ(mode.getEnumerationType().getName(), "Mode");
    EXPECT_EQ(BaseObjectPtr(mode).getCoreType(), ctEnumeration);
    EXPECT_TRUE(mode.equals(EnumerationWithIntValue(mode.getEnumerationType(), 2)));
    EXPECT_THROW(Enumeration("Mode", "Walk", manager), InvalidParameterException);
    EXPECT_THROW(Enumeration("Colour", "Red", manager), NotFoundException);

    const auto names = mode.getEnumerationType().getAsDictionary().getKeyList();
    EXPECT_EQ(names.getItemAt(2), "Fault");
}

TEST(Enumerations, ExplicitValuesKeepTheirOrder)
{
    auto values = Dict<IString, IInteger>();
    values.set("High", 10);
    values.set("Low", -1);
    const auto type = EnumerationTypeWithValues("Level", values);
    EXPECT_EQ(type.getEnumeratorIntValue("Low"), -1);
    EXPECT_EQ(type.getEnumeratorNames().getItemAt(0), "High");
    EXPECT_THROW(type.getEnumeratorIntValue("Mid"), NotFoundException);
}

TEST(Structs, TakeDefaultsAndCheckFields)
{
    const auto manager = managerWithTypes();
    auto fields = Dict<IString, IBaseObject>();
    fields.set("Y", 2.5);
    const auto point = Struct("Point", fields, manager);
    EXPECT_DOUBLE_EQ(static_cast<Float>(point.get("X")), 0.0);
    EXPECT_DOUBLE_EQ(static_cast<Float>(point.get("Y")), 2.5);
    EXPECT_EQ(point.get("Label").toString(), "origin");
    EXPECT_TRUE(point.hasField("Label"));
    EXPECT_FALSE(point.hasField("Z"));
    EXPECT_THROW(point.get("Z"), NotFoundException);
    EXPECT_EQ(point.getStructType().getName(), "Point");
    EXPECT_EQ(point.getAsDictionary().getKeyList().getItemAt(2), "Label");

    auto wrongType = Dict<IString, IBaseObject>();
    wrongType.set("X", "far");
    EXPECT_THROW(Struct("Point", wrongType, manager), InvalidTypeException);
    auto unknownField = Dict<IString, IBaseObject>();
    unknownField.set("Z", 1.0);
    EXPECT_THROW(Struct("Point", unknownField, manager), InvalidParameterException);
}

TEST(Structs, BuilderChangesACopy)
{
    const auto manager = managerWithTypes();
    const auto original = StructBuilder("Point", manager).set("X", 1.0).build();
    const auto changed = StructBuilder(original).set("Label", "moved").build();
    EXPECT_EQ(original.get("Label").toString(), "origin");
    EXPECT_EQ(changed.get("Label").toString(), "moved");
    EXPECT_DOUBLE_EQ(static_cast<Float>(changed.get("X")), 1.0);
    EXPECT_FALSE(original.equals(changed));
    EXPECT_TRUE(original.equals(StructBuilder(original).build()));
    EXPECT_THROW(StructBuilder("Point", manager).set("X", true), InvalidTypeException);
}

TEST(TypeManager, RegistersByUniqueName)
{
    auto manager = managerWithTypes();
    EXPECT_TRUE(manager.hasType("Mode"));
    EXPECT_THROW(manager.addType(EnumerationType("Mode", List<IString>({"A"}))),
                 AlreadyExistsException);
    EXPECT_EQ(manager.getTypes().getCount(), 2u);
    manager.removeType("Mode");
    EXPECT_FALSE(manager.hasType("Mode"));
    EXPECT_THROW(manager.removeType("Mode"), NotFoundException);
    EXPECT_THROW(StructBuilder("Mode", manager), NotFoundException);
    EXPECT_EQ(SimpleType(ctInt).getName(), "Int");
}

} // namespace
