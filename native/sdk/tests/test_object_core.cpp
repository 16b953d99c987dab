#include <coretypes/coretypes.h>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace daq;

namespace {

template <class Ptr>
int referenceCount(const Ptr& ptr)
{
    ptr->addRef();
    return ptr->releaseRef();
}

TEST(ObjectCore, CopiesAndMovesBalanceReferences)
{
    auto text = String("abc");
    EXPECT_EQ(referenceCount(text), 1);
    {
        StringPtr copy = text;
        BaseObjectPtr asBase = text;
        EXPECT_EQ(referenceCount(text), 3);
        StringPtr moved = std::move(copy);
        EXPECT_EQ(referenceCount(text), 3);
    }
    EXPECT_EQ(referenceCount(text), 1);
}

TEST(ObjectCore, CastsAddOneReferenceAndBorrowsNone)
{
    auto number = Integer(7);
    {
        auto convertible = number.asPtr<IConvertible>();
        EXPECT_EQ(referenceCount(number), 2);
        auto* borrowed = number.as<ICoreType>();
        CoreType type = ctUndefined;
        borrowed->getCoreType(&type);
        EXPECT_EQ(type, ctInt);
        EXPECT_EQ(referenceCount(number), 2);
    }
    EXPECT_EQ(referenceCount(number), 1);
    IInteger* raw = number.detach();
    auto adopted = IntegerPtr::adopt(raw);
    EXPECT_EQ(referenceCount(adopted), 1);
}

TEST(ObjectCore, ReferenceCountsBalanceAcrossThreads)
{
    auto list = List<IBaseObject>();
    constexpr int threads = 8;
    constexpr int rounds = 2000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&list] {
            for (int i = 0; i < rounds; ++i) {
                BaseObjectPtr copy = list;
                auto cast = copy.asPtr<ICoreType>();
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(referenceCount(list), 1);
}

TEST(ObjectCore, QueryInterfaceAnswersEveryImplementedInterface)
{
    struct Case
    {
        BaseObjectPtr object;
        std::vector<IntfID> supported;
        std::vector<IntfID> unsupported;
    };
    const std::vector<Case> cases = {
        {String("x"),
         {IBaseObject::Id, IString::Id, ICoreType::Id, IConvertible::Id},
         {IInteger::Id, IList::Id}},
        {Integer(1),
         {IInteger::Id, INumber::Id, ICoreType::Id, IConvertible::Id},
         {IFloat::Id, IString::Id}},
        {Floating(1.5), {IFloat::Id, INumber::Id, IConvertible::Id}, {IInteger::Id}},
        {Boolean(true), {IBoolean::Id, IConvertible::Id}, {INumber::Id}},
        {Ratio(1, 2), {IRatio::Id, ICoreType::Id, IConvertible::Id}, {INumber::Id}},
        {ComplexNumber(1, 2), {IComplexNumber::Id, ICoreType::Id}, {IConvertible::Id}},
        {List<IBaseObject>(), {IList::Id, IFreezable::Id, ICoreType::Id}, {IDict::Id}},
        {Dict<IBaseObject, IBaseObject>(), {IDict::Id, IFreezable::Id}, {IList::Id}},
        {Unit("V"), {IUnit::Id}, {ICoreType::Id}},
        {SimpleType(ctInt), {ISimpleType::Id, IType::Id}, {IStructType::Id}},
        {TypeManager(), {ITypeManager::Id}, {IType::Id}},
        {BinaryData(4), {IBinaryData::Id, ICoreType::Id}, {IList::Id}},
    };
    for (const auto& testCase : cases) {
        const std::string name = testCase.object.toString();
        for (const auto& id : testCase.supported) {
            void* intf = nullptr;
            EXPECT_EQ(testCase.object->queryInterface(id, &intf), OPENDAQ_SUCCESS) << name;
            ASSERT_NE(intf, nullptr);
            // The same object: its identity answers through every interface.
            void* identity = nullptr;
            static_cast<IBaseObject*>(intf)->borrowInterface(IBaseObject::Id, &identity);
            EXPECT_EQ(identity, testCase.object.getObject()) << name;
            static_cast<IBaseObject*>(intf)->releaseRef();
        }
        for (const auto& id : testCase.unsupported) {
            void* intf = reinterpret_cast<void*>(1);
            EXPECT_EQ(testCase.object->queryInterface(id, &intf), OPENDAQ_ERR_NOINTERFACE) << name;
            EXPECT_EQ(intf, nullptr);
            clearErrorInfo();
        }
        EXPECT_EQ(referenceCount(testCase.object), 1) << name;
    }
}

TEST(ObjectCore, SmartCastsThrowOrGiveNull)
{
    BaseObjectPtr text = String("x");
    EXPECT_THROW(text.asPtr<IInteger>(), NoInterfaceException);
    EXPECT_FALSE(text.asPtrOrNull<IInteger>().assigned());
    EXPECT_TRUE(text.supportsInterface<IString>());
    EXPECT_EQ(text.asPtr<IString>(), "x");
}

TEST(ObjectCore, UnassignedPointersRefuseUse)
{
    StringPtr unassigned;
    EXPECT_FALSE(unassigned.assigned());
    EXPECT_THROW(unassigned.getLength(), InvalidParameterException);
    EXPECT_TRUE(unassigned == nullptr);
}

TEST(ObjectCore, ArgumentsThatMustBeGivenAreChecked)
{
    auto list = List<IBaseObject>();
    EXPECT_EQ(list->getCount(nullptr), OPENDAQ_ERR_ARGUMENT_NULL);
    EXPECT_TRUE(getErrorInfoMessage().has_value());
    clearErrorInfo();
}

TEST(ObjectCore, DisposeDropsHeldReferencesOnce)
{
    auto inner = String("held");
    auto list = List<IString>();
    list.pushBack(inner);
    EXPECT_EQ(referenceCount(inner), 2);
    list.dispose();
    list.dispose();
    EXPECT_EQ(referenceCount(inner), 1);
    EXPECT_EQ(list.getCount(), 0u);
}

} // namespace
