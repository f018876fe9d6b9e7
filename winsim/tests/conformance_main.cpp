// The conformance tests use the Win32 API alone. Under Wine they run against
// the real thing; natively they run against one fresh winsim machine.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <winsim/machine.h>
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifndef _WIN32
    winsim::Machine machine;
#endif
    return RUN_ALL_TESTS();
}
