// winsim: debug output. Each text is kept in the call trace, which is the machine's
// record of what the code under test asked of it.
#include "state.h"

using namespace winsim;

void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
    EnterQuiet("OutputDebugStringA", Subject(lpOutputString));
    // Windows and Wine look for a debugger and a debug-output viewer and leave the error of
    // that search behind: Wine's is ERROR_FILE_NOT_FOUND when none listens.
    SetLastError(ERROR_FILE_NOT_FOUND);
}

namespace winsim {

std::vector<std::string> Machine::debug_output() const {
    std::vector<std::string> out;
    for (const auto& call : state_->calls)
        if (call.function == "OutputDebugStringA") out.push_back(call.subject);
    return out;
}

}  // namespace winsim
