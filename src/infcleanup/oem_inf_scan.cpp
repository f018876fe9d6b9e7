#include "infcleanup/oem_inf_scan.h"

#include "infcleanup/oem_inf_store.h"

#include "entry/module_context.h"
#include "fileutil/file_helpers.h"
#include "names.h"
#include "platform/diagnostics.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/text_pieces.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace infcleanup {

LONG RemoveOemInfsByScan(LPCSTR pattern, LPCSTR text) {
    const auto windows = entry::SpecialFolder(nullptr, CSIDL_WINDOWS, true);
    // an empty folder would put the scan below the root of the current drive
    if (!windows || windows->empty()) return 0;
    char line[kInfLineBuffer] = {};
    for (const char* subfolder : names::kInfFolders) {
        const auto folder = platform::JoinPath({*windows, subfolder});
        const auto search = folder ? platform::JoinPath({*folder, "\\", pattern}) : std::nullopt;
        if (!search) continue;
        WIN32_FIND_DATAA entry{};
        platform::UniqueFind listing(FindFirstFileA(search->c_str(), &entry));
        if (!listing) continue;
        do {
            const auto name = fileutil::ListedName(entry);
            const auto path = name ? platform::JoinPath({*folder, "\\", *name}) : std::nullopt;
            if (!path) continue;
            const LONG found = InfContains(path->c_str(), text, line, 0);
            if (found > 0)
                RemoveChosenInf("RemoveOemInfsByScan", *folder, *name, false);
            else if (found < 0)
                platform::ReportStep(platform::kStepFailed, "RemoveOemInfsByScan", *path,
                                     "the INF file does not open: it is not searched, and stays", GetLastError());
        } while (FindNextFileA(listing.get(), &entry));
    }
    return 0;
}

LONG InfContains(LPCSTR path, LPCSTR text, char* line_buffer, LONG start_offset) {
    // Reading as text only drops a carriage return before a line feed, ends at a Ctrl-Z and
    // cuts: a text without line ends that the file's bytes do not hold is in none of its
    // pieces. Most files do not hold it, and the bytes are searched much faster than the pieces.
    const std::string_view wanted(text);
    if (wanted.find_first_of("\r\n") == std::string_view::npos) {
        const auto holds = platform::FileHoldsBytes(path, wanted);
        if (!holds) return -1;
        if (!*holds) return 0;
    }
    platform::TextPieces pieces(path, kInfLineBuffer);
    if (!pieces.opened()) return -1;
    // wider than the result, so that a file of more than 2 GB cannot overflow it
    std::int64_t count = 0;
    while (const auto piece = pieces.next()) {
        // the line buffer holds a C string: what follows a zero byte is not part of the line
        const std::string_view line = platform::LineText(*piece);
        count += static_cast<std::int64_t>(line.size());
        if (count > start_offset && platform::Contains(line, text)) {
            std::memcpy(line_buffer, line.data(), line.size());
            line_buffer[line.size()] = '\0';
            return static_cast<LONG>(std::min<std::int64_t>(count, std::numeric_limits<LONG>::max()));
        }
    }
    return 0;
}

}  // namespace infcleanup
