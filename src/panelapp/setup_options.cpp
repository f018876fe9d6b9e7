#include "panelapp/setup_options.h"

#include "device/hardware_id.h"
#include "entry/module_context.h"
#include "names.h"
#include "platform/handles.h"
#include "platform/text_pieces.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace panelapp {

LONG OptionsSection = 0;

namespace {

constexpr std::string_view kFileName = names::kOptionsFile;
constexpr std::size_t kPieceCapacity = 80;  // pieces of at most 79 characters

// PackageRoot extended by the options file's name for the holder's life, and
// cut back to the package root however the scope ends. A root too long for the
// file's path is left as it is, and the file then counts as missing.
class OptionsFilePath {
public:
    OptionsFilePath() {
        const std::size_t length = strnlen(entry::PackageRoot, MAX_PATH);
        if (length + kFileName.size() >= MAX_PATH) return;
        std::memcpy(entry::PackageRoot + length, kFileName.data(), kFileName.size());
        entry::PackageRoot[length + kFileName.size()] = '\0';
        extended_ = true;
    }
    ~OptionsFilePath() {
        if (!extended_) return;
        DWORD capacity = MAX_PATH;
        entry::StripLastComponent(entry::PackageRoot, &capacity);
    }
    OptionsFilePath(const OptionsFilePath&) = delete;
    OptionsFilePath& operator=(const OptionsFilePath&) = delete;

    // The file's path, or null when the root had no room for it.
    LPCSTR get() const { return extended_ ? entry::PackageRoot : nullptr; }

private:
    bool extended_ = false;
};

// The directory search that tells whether the file is there, open for the caller's scope.
platform::UniqueFind FindOptionsFile(LPCSTR path) {
    platform::UniqueFind find;
    if (!path) return find;
    WIN32_FIND_DATAA data{};
    find.reset(FindFirstFileA(path, &data));
    return find;
}

}  // namespace

LONG ReadDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // one more on the negative side, so that the most negative number fits
    const std::int64_t limit = std::int64_t{std::numeric_limits<LONG>::max()} + (negative ? 1 : 0);
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value < limit) value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), limit);
    return static_cast<LONG>(negative ? -value : value);
}

LONG ChooseOptionsSection(LPCSTR subsys_id) {
    const std::string vendor_wide = device::VendorWideSection(subsys_id);
    LONG choice = -1;
    {
        OptionsFilePath path;
        const auto find = FindOptionsFile(path.get());
        if (find) {
            platform::TextPieces file(path.get(), kPieceCapacity);
            if (file.opened()) {
                choice = 0;
                while (auto piece = file.next()) {
                    const std::string_view line = platform::LineText(*piece);
                    if (line.find(vendor_wide) != std::string_view::npos) choice |= 1;
                    if (line.find(subsys_id) != std::string_view::npos) choice |= 2;
                }
            }
        }
    }
    OptionsSection = choice;
    return choice;
}

LONG ReadSetupOption(LPCSTR option, LPCSTR subsys_id) {
    const std::string vendor_wide = device::VendorWideSection(subsys_id);
    OptionsFilePath path;
    const auto find = FindOptionsFile(path.get());
    if (!find) return -1;
    std::string section = "Install";
    if (OptionsSection == 1) section += vendor_wide;
    if (OptionsSection == 2 || OptionsSection == 3) section += subsys_id;
    char value[MAX_PATH] = {};
    GetPrivateProfileStringA(section.c_str(), option, "", value, MAX_PATH, path.get());
    return ReadDecimal(std::string_view(value, strnlen(value, MAX_PATH)));
}

}  // namespace panelapp
