#include "quorvane/testing/per_test_leak_check.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUORVANE_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVANE_LEAK_CHECKER 1
#endif
#endif

#ifdef QUORVANE_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace testing_support {

#ifdef QUORVANE_LEAK_CHECKER
namespace {

class PerTestLeakCheck : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        // A leak stays unreachable, so every later check would report it again: after the
        // first one, the check at the process's exit covers the rest.
        if (m_leakFound || __lsan_do_recoverable_leak_check() == 0)
            return;
        m_leakFound = true;
        ADD_FAILURE() << "LeakSanitizer found memory leaked by this test (report above); "
                         "the tests after it are checked for leaks at the process's exit only";
    }

    bool m_leakFound = false;
};

} // namespace
#endif

void installPerTestLeakCheck()
{
#ifdef QUORVANE_LEAK_CHECKER
    // GoogleTest reports a test's end to the listeners last added first, so this one runs
    // before the result printer and a leak shows on the test's own result line.
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestLeakCheck);
#endif
}

} // namespace testing_support
