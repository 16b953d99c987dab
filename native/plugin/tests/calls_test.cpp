#include "mossbrine/mossbrine_plugin.h"
#include "strings/f_string.h"
#include "tree_bench.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using mossbrine::testing::TreeBench;

using mossbrine::testing::deviceId;

class Calls : public ::testing::Test
{
protected:
    TreeBench bench;

    std::vector<std::string> errors() const
    {
        std::vector<std::string> texts;
        for (size_t i = 0; i < bench.app.error_stack.count; ++i)
            texts.push_back(F_String_cstr(&bench.app.error_stack.items[i]));
        return texts;
    }

    // The result text of a call that succeeded, released as the app releases it.
    std::string call(const char* name, const char* arguments)
    {
        char* result = nullptr;
        EXPECT_TRUE(run_function(&bench.app, deviceId, name, arguments, &result)) << name;
        std::string text = result ? result : "";
        free_char_pointer(result);
        return text;
    }
};

TEST_F(Calls, FunctionsTakeZeroOneOrSeveralArguments)
{
    EXPECT_EQ(call("Answer", ""), "42");
    EXPECT_EQ(call("Echo", "\"hello\""), "\"hello\"");
    EXPECT_EQ(call("Sum", "[1, 2, 39]"), "42");
    EXPECT_TRUE(errors().empty());
}

TEST_F(Calls, FailingFunctionsLeaveTheirReasonOnTheErrorStack)
{
    char* result = nullptr;
    EXPECT_FALSE(run_function(&bench.app, deviceId, "Coded", "", &result));
    EXPECT_FALSE(run_function(&bench.app, deviceId, "Nothing", "", &result));
    EXPECT_FALSE(run_function(&bench.app, deviceId, "Sum", "[1]", &result));
    EXPECT_FALSE(run_function(&bench.app, deviceId, "Answer", "{broken", &result));
    EXPECT_FALSE(run_function(&bench.app, deviceId, "Enabled", "", &result));
    EXPECT_FALSE(run_function(&bench.app, "/quorvanem/Nothing", "Answer", "", &result));
    EXPECT_EQ(result, nullptr);
    const std::string prefix = std::string("Failed to run function on: ") + deviceId + ", name: ";
    EXPECT_EQ(errors(),
              (std::vector<std::string>{
                  prefix + "Coded, error code: 6",
                  prefix + "Nothing",
                  // The callable refuses the wrong argument count with its code.
                  prefix + "Sum, error code: " + std::to_string(OPENDAQ_ERR_INVALIDPARAMETER),
                  prefix + "Answer",
                  prefix + "Enabled",
                  "Failed to run function on: /quorvanem/Nothing, name: Answer",
              }));
}

TEST_F(Calls, LockedDeviceStillRunsConstCallables)
{
    bench.device.lock();
    EXPECT_EQ(call("Echo", "\"still\""), "\"still\"");
    char* result = nullptr;
    EXPECT_FALSE(run_function(&bench.app, deviceId, "Answer", "", &result));
    EXPECT_FALSE(run_function(&bench.app, deviceId, "Missing", "", &result));

    F_String error{};
    EXPECT_FALSE(run_procedure(&bench.app, deviceId, "Reset", "", &error));
    EXPECT_EQ(error.length, 0u);
    EXPECT_EQ(bench.resets, 0);
    EXPECT_TRUE(errors().empty()) << "a refusal leaves no message";
}

TEST_F(Calls, ProceduresAreDispatchedWithTheirArguments)
{
    F_String error{};
    EXPECT_TRUE(run_procedure(&bench.app, deviceId, "Reset", "", &error));
    EXPECT_TRUE(run_procedure(&bench.app, deviceId, "Reset", "", nullptr));
    EXPECT_EQ(bench.resets, 2);
    EXPECT_TRUE(run_procedure(&bench.app, deviceId, "Store", "17", &error));
    EXPECT_EQ(static_cast<daq::Int>(bench.stored), 17);
    EXPECT_EQ(error.length, 0u);
}

TEST_F(Calls, FailingProceduresReportTheSdkText)
{
    F_String error{};
    EXPECT_FALSE(run_procedure(&bench.app, deviceId, "Break", "", &error));
    EXPECT_STREQ(F_String_cstr(&error), "The procedure broke.");
    F_String_free(&error);
    EXPECT_FALSE(run_procedure(&bench.app, deviceId, "Answer", "", &error));
    EXPECT_NE(error.length, 0u);
    F_String_free(&error);
    EXPECT_EQ(errors(),
              (std::vector<std::string>{
                  std::string("Failed to set run procedure: id: ") + deviceId + ", name: Break",
                  std::string("Failed to set run procedure: id: ") + deviceId + ", name: Answer",
              }));
}

} // namespace
