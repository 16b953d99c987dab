#include "test_module.h"

DEFINE_MODULE_EXPORTS(daq::testing::TestModule)
