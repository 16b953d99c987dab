/*
 * Pins interface ids to fixed reference values, so a change in the hashing or in the spelling of a
 * name shows up as a failure. IntfID::fromName is checked against a table of known strings, and
 * the Id constants declared on a few interfaces are checked against fromName or a literal. The
 * remaining tests cover the split of an id into fields and a name long enough to need a second
 * hash block.
 */
#include <coretypes/coretypes.h>
#include <gtest/gtest.h>

using namespace daq;

namespace {

// Reference values from an independent UUIDv5 implementation over "<name>.daq".
struct NamedId
{
    const char* name;
    const char* uuid;
};

constexpr NamedId knownIds[] = {
    {"IBaseObject", "9c911f6d-1664-5aa2-97bd-90fe3143e881"},
    {"IString", "d2ed1120-f7ff-556f-a98d-3f3edf1a3874"},
    {"IInteger", "b5c52f78-45f9-5c54-9bc1-ca65a46472cb"},
    {"IFloat", "d1e14646-b7b0-5d3d-9553-be6f1cd4f0d8"},
    {"IBoolean", "9f20e31a-d0fb-5679-a188-4942b3fed6e2"},
    {"IRatio", "08d28c13-55a6-5fe5-a0f0-19a3f8707c15"},
    {"IComplexNumber", "fb9c2303-3e0e-5213-8c9b-3bd39b0ea61c"},
    {"IList", "e7866bcc-0563-5504-b61b-a8116b614d8f"},
    {"IDict", "e3de60da-0366-5da5-8334-f9dcadff5ad0"},
    {"ICoreType", "0562d045-c94e-5e6d-8360-2cfc9db76a04"},
    {"IEnumeration", "5e7d128c-87ed-5fe3-9480-ccb7e7cf8f49"},
    {"IEnumerationType", "9c90d219-2a56-50d6-8767-dc866826ed56"},
    {"IStruct", "2b9f7790-512a-591e-86ac-886e9de68a52"},
    {"IStructType", "2ac3d9fa-7059-5bef-8439-351258ddbe72"},
    {"IStructBuilder", "a1d23dad-e61a-5ff5-b3b7-fe8932c70cd0"},
    {"IType", "c7383abd-1285-5e81-9e8b-059ed35f91c5"},
    {"ITypeManager", "ebd840c6-7e32-51f4-b063-63d0b09f4240"},
    {"IUnit", "058e5b46-8219-53de-9daf-4c4dd285b4b6"},
    {"IPropertyObject", "356dd076-e76b-5a15-b5f0-ecac30ebfa12"},
    {"IComponent", "2c1196ec-6a8c-5c48-9d9a-c5fc06a51d50"},
    {"IDevice", "f0895a2d-941b-5a02-984f-4f0c3028298c"},
    {"ISignal", "79bf6b2c-b0d0-5574-96c9-b14835fbd743"},
};

TEST(InterfaceIds, EqualTheVersion5UuidOfTheNameInTheDaqDomain)
{
    for (const auto& [name, uuid] : knownIds)
        EXPECT_EQ(IntfID::fromName(name).toString(), uuid) << name;
}

TEST(InterfaceIds, DeclaredIdsAreComputedFromTheInterfaceName)
{
    EXPECT_EQ(IString::Id, IntfID::fromName("IString"));
    EXPECT_EQ(IStructBuilder::Id, IntfID::fromName("IStructBuilder"));
    // Data1 is the first group of the printed id, and the build itself fails if Id stops being a
    // constant expression.
    static_assert(IBaseObject::Id.Data1 == 0x9c911f6du, "ids are compile-time constants");
}

TEST(InterfaceIds, FieldsFollowTheGuidLayout)
{
    const IntfID id = IBaseObject::Id;
    EXPECT_EQ(id.Data1, 0x9c911f6du);
    EXPECT_EQ(id.Data2, 0x1664u);
    EXPECT_EQ(id.Data3, 0x5aa2u);
    // The first three fields compare as integers, but the tail compares byte by byte in printed
    // order: 97bd, then 90fe3143e881.
    const std::array<uint8_t, 8> tail{0x97, 0xbd, 0x90, 0xfe, 0x31, 0x43, 0xe8, 0x81};
    EXPECT_EQ(id.Data4, tail);
    // The 64-bit form the C bindings carry, and back.
    EXPECT_EQ(IntfID::fromParts(id.Data1, id.Data2, id.Data3, id.data4AsUInt64()), id);
}

TEST(InterfaceIds, LongNamesSpanSeveralHashBlocks)
{
    // 16 namespace bytes + 60 name bytes + ".daq" cross the 64-byte block boundary.
    const std::string name(60, 'X');
    // That makes 80 bytes, whereas the longest name in the table, IEnumerationType, gives 16 + 16
    // + 4 = 36 and stays within one block.
    EXPECT_EQ(IntfID::fromName(name).toString(), "53a50ff8-434f-5d8e-bc19-a97be008ef36");
}

} // namespace
