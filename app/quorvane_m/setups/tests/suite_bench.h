#pragma once

// The simulated devices, made once for a whole suite of tests.

#include "quorvane_m/connection/testing/connection_bench.h"

namespace setups::testing {

// The simulated devices, made once for the suite of a fixture on `Base`.
template <typename Base>
class WithSuiteBench : public Base
{
protected:
    static void SetUpTestSuite() { s_bench = new connection::testing::ConnectionBench(true); }
    static void TearDownTestSuite()
    {
        delete s_bench;
        s_bench = nullptr;
    }

    static inline connection::testing::ConnectionBench* s_bench = nullptr;
};

} // namespace setups::testing
