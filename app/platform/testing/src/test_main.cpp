#include "quorvane/testing/per_test_leak_check.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    testing_support::installPerTestLeakCheck();
    return RUN_ALL_TESTS();
}
