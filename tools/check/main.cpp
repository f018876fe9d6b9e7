// tessel64-check: checks a driver package and previews what InstallAudio and UnInstallAudio do
// with it (see command.h, and docs/package-check.md).
#include "command.h"

#include <exception>
#include <iostream>
#include <new>

int main(int argc, char** argv) {
    try {
        return check::RunCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        std::cerr << "tessel64-check: out of memory\n";
    } catch (const std::exception& error) {
        std::cerr << "tessel64-check: " << error.what() << "\n";
    }
    return check::kExitUnreadable;
}
