#include "infcleanup/oem_inf_scan.h"

#include "entry/module_context.h"
#include "fileutil/file_helpers.h"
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
    for (const char* subfolder : {"\\inf", "\\inf\\other", "\\inf\\internet"}) {
        const auto folder = platform::JoinPath({*windows, subfolder});
        const auto search = folder ? platform::JoinPath({*folder, "\\", pattern}) : std::nullopt;
        if (!search) continue;
        WIN32_FIND_DATAA entry{};
        platform::UniqueFind listing(FindFirstFileA(search->c_str(), &entry));
        if (!listing) continue;
        do {
            const auto path = platform::JoinPath({*folder, "\\", entry.cFileName});
            if (path && InfContains(path->c_str(), text, line, 0) > 0) fileutil::DeleteFileForced(path->c_str());
        } while (FindNextFileA(listing.get(), &entry));
    }
    return 0;
}

LONG InfContains(LPCSTR path, LPCSTR text, char* line_buffer, LONG start_offset) {
    platform::TextPieces pieces(path, kInfLineBuffer);
    if (!pieces.opened()) return -1;
    // wider than the result, so that a file of more than 2 GB cannot overflow it
    std::int64_t count = 0;
    while (const auto piece = pieces.next()) {
        count += static_cast<std::int64_t>(piece->size());
        if (count > start_offset && platform::Contains(*piece, text)) {
            std::memcpy(line_buffer, piece->data(), piece->size());
            line_buffer[piece->size()] = '\0';
            return static_cast<LONG>(std::min<std::int64_t>(count, std::numeric_limits<LONG>::max()));
        }
    }
    return 0;
}

}  // namespace infcleanup
