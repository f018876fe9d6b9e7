#include "infcleanup/oem_inf_store.h"

#include "fileutil/file_helpers.h"
#include "names.h"
#include "platform/diagnostics.h"
#include "platform/letter_case.h"
#include "platform/paths.h"

#include <optional>
#include <string>

namespace infcleanup {

namespace {

constexpr std::string_view kStoreStep = "SetupUninstallOEMInfA";

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The INF folder that SetupAPI resolves a published name in: the system's, not the shell's.
bool IsSystemInfFolder(std::string_view folder) {
    char windows[MAX_PATH + 1] = {};
    const UINT length = GetWindowsDirectoryA(windows, sizeof windows);
    if (length == 0 || length >= sizeof windows) return false;
    const auto inf = platform::JoinPath({std::string_view(windows, length), names::kInfFolderPath});
    return inf && platform::EqualNoCase(*inf, folder);
}

// The file's .pnf: its name with ".PNF" in place of ".INF"; none for another name.
std::optional<std::string> PnfOf(std::string_view inf) {
    if (inf.size() < 4 || !platform::EqualNoCase(inf.substr(inf.size() - 4), ".INF")) return std::nullopt;
    return platform::JoinPath({inf.substr(0, inf.size() - 4), ".PNF"});
}

void ReportDirect(std::string_view step, const std::string& path, std::string_view reason, DWORD error = 0) {
    platform::ReportStep(platform::kInfDeletedDirectly, step, path, reason, error);
}

}  // namespace

bool IsPublishedInfName(std::string_view name) {
    if (name.size() < 8 || !platform::StartsWithNoCase(name, "OEM") ||
        !platform::EqualNoCase(name.substr(name.size() - 4), ".INF"))
        return false;
    for (char c : name.substr(3, name.size() - 7))
        if (c < '0' || c > '9') return false;
    return true;
}

void RemoveChosenInf(std::string_view step, std::string_view folder, std::string_view name, bool with_pnf) {
    const auto inf = platform::JoinPath({folder, "\\", name});
    if (!inf) return;
    const auto pnf = PnfOf(*inf);
    bool through_store = false;
    // an .inf already gone (the scan took it) cannot be uninstalled through the store any more
    if (Exists(*inf)) {
        if (!IsPublishedInfName(name)) {
            ReportDirect(step, *inf, "not a published oemNN.inf name: deleted directly, not through the driver store");
        } else if (!IsSystemInfFolder(folder)) {
            ReportDirect(step, *inf, "not in the system's INF folder: deleted directly, not through the driver store");
        } else {
            // SetupAPI takes a name with folders in it as it stands: it gets the plain name alone
            const std::string plain(name);
            through_store = SetupUninstallOEMInfA(plain.c_str(), kStoreUninstallFlags, nullptr) != FALSE;
            if (!through_store) {
                ReportDirect(step, *inf,
                             "SetupUninstallOEMInfA failed: deleted directly, and its package may stay in the "
                             "driver store",
                             GetLastError());
            } else if (const bool inf_left = Exists(*inf), pnf_left = pnf && Exists(*pnf); inf_left || pnf_left) {
                // Wine's call deletes the .inf alone, and nothing without the force flag
                ReportDirect(step, *inf,
                             inf_left && pnf_left ? "SetupUninstallOEMInfA succeeded but left the .inf and its .pnf: "
                                                    "deleted directly"
                             : inf_left           ? "SetupUninstallOEMInfA succeeded but left the .inf: deleted directly"
                                                  : "SetupUninstallOEMInfA succeeded but left its .pnf: deleted directly");
            } else {
                platform::ReportStep(platform::kInfRemovedThroughStore, kStoreStep, *inf,
                                     "removed through SetupAPI, with its .pnf and its package in the driver store");
            }
        }
    }
    fileutil::DeleteFileForced(inf->c_str());
    // what the store call should have taken with the .inf; after a failed call, as without one
    if (pnf && (with_pnf || through_store)) fileutil::DeleteFileForced(pnf->c_str());
}

}  // namespace infcleanup
