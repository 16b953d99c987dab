#include <coreobjects/callable_info.h>
#include <coretypes/coretypes.h>
#include <gtest/gtest.h>

using namespace daq;

namespace {

TEST(Callables, ZeroOneAndThreeArguments)
{
    const auto none = Function([] { return 42; });
    EXPECT_EQ(static_cast<Int>(none()), 42);

    // One argument arrives as the value itself, not as a list.
    const auto one = Function([](const BaseObjectPtr& value) {
        EXPECT_EQ(value.getCoreType(), ctString);
        return value.toString() + "!";
    });
    EXPECT_EQ(one("hi").toString(), "hi!");

    const auto three =
        Function([](const BaseObjectPtr& a, const BaseObjectPtr& b, const BaseObjectPtr& c) {
            return static_cast<Int>(a) * 100 + static_cast<Int>(b) * 10 + static_cast<Int>(c);
        });
    EXPECT_EQ(static_cast<Int>(three(1, 2, 3)), 123);

    // Several arguments travel as one list through the raw call.
    IBaseObject* result = nullptr;
    EXPECT_EQ(three->call(List<IBaseObject>({4, 5, 6}), &result), OPENDAQ_SUCCESS);
    EXPECT_EQ(static_cast<Int>(BaseObjectPtr::adopt(result)), 456);
}

TEST(Callables, WrongArgumentCountsAreRefused)
{
    const auto three = Function(
        [](const BaseObjectPtr&, const BaseObjectPtr&, const BaseObjectPtr&) { return 0; });
    EXPECT_THROW(three(1, 2), InvalidParameterException);
    EXPECT_THROW(three(1), InvalidParameterException);
    EXPECT_THROW(Function([] { return 1; })(5), InvalidParameterException);
}

TEST(Callables, HandlerExceptionsReachTheCallerWithTheirText)
{
    const auto failing = Procedure([](const BaseObjectPtr& name) {
        throw InvalidStateException("Cannot save \"" + name.toString() + "\" now");
    });
    const ErrCode code = failing->dispatch(String("setup"));
    EXPECT_EQ(code, OPENDAQ_ERR_INVALIDSTATE);
    EXPECT_EQ(takeErrorInfoMessage(), "Cannot save \"setup\" now");

    try {
        failing("setup");
        FAIL();
    } catch (const InvalidStateException& e) {
        EXPECT_STREQ(e.what(), "Cannot save \"setup\" now");
    }
    const auto foreign = Function([]() -> BaseObjectPtr { throw std::runtime_error("boom"); });
    EXPECT_THROW(foreign(), GeneralErrorException);
}

TEST(Callables, ProceduresRunAndFunctionsMayReturnNothing)
{
    int calls = 0;
    const auto count = Procedure([&calls] { ++calls; });
    count();
    count();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(Function([](const BaseObjectPtr&) {})(1).assigned());
    EXPECT_EQ(BaseObjectPtr(count).getCoreType(), ctProc);
    EXPECT_EQ(BaseObjectPtr(Function([] { return 1; })).getCoreType(), ctFunc);
}

TEST(CallableInfo, DescribesArgumentsReturnTypeAndConstness)
{
    const auto info =
        FunctionInfo(ctString,
                     List<IArgumentInfo>({ArgumentInfo("configurationName", ctString),
                                          ListArgumentInfo("serials", ctString),
                                          DictArgumentInfo("limits", ctString, ctFloat)}),
                     true);
    EXPECT_EQ(info.getReturnType(), ctString);
    EXPECT_TRUE(info.isConst());
    const auto arguments = info.getArguments();
    ASSERT_EQ(arguments.getCount(), 3u);
    EXPECT_EQ(arguments.getItemAt(0).getName(), "configurationName");
    EXPECT_EQ(arguments.getItemAt(1).getType(), ctList);
    EXPECT_EQ(arguments.getItemAt(1).getItemType(), ctString);
    EXPECT_EQ(arguments.getItemAt(2).getKeyType(), ctString);
    EXPECT_EQ(arguments.getItemAt(2).getItemType(), ctFloat);
    EXPECT_THROW(arguments.pushBack(ArgumentInfo("late", ctInt)), FrozenException);

    const auto procedure = ProcedureInfo();
    EXPECT_EQ(procedure.getReturnType(), ctUndefined);
    EXPECT_FALSE(procedure.isConst());
    EXPECT_TRUE(procedure.getArguments().empty());
    EXPECT_THROW(ArgumentInfo("", ctInt), InvalidParameterException);
}

} // namespace
