#pragma once

namespace testing_support {

// Runs the leak checker after every test, so that a process that runs a whole suite still
// names the test that leaked, as one process per test did. Call it after InitGoogleTest.
// Without the leak checker (no address sanitizer) it does nothing.
void installPerTestLeakCheck();

} // namespace testing_support
