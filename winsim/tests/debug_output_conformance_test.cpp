// Debug output: OutputDebugStringA. What a debugger or a viewer shows is not seen from inside the
// process; what the caller sees is that the call returns and does not keep the last error.
#include "conformance.h"

namespace {

TEST(DebugOutput, TheCallReturnsAndDoesNotKeepTheLastError) {
    SetLastError(0xdeadbeef);
    OutputDebugStringA("TesselConformance: a line of debug output\n");
    EXPECT_NE(GetLastError(), 0xdeadbeefu);
    OutputDebugStringA("");  // no text at all
}

}  // namespace
