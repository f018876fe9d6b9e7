/*
 * Makes one of the current user's named wave formats the default when a setup option asks for it.
 * SetRecordingDefault goes through the value names of the formats key and writes a name that holds
 * "CD" into the key one level up. The search does not stop at a match, so with several such names
 * the last one enumerated stands.
 */
#include "audioconfig/recording_format.h"

#include "entry/module_context.h"
#include "panelapp/setup_options.h"
#include "names.h"
#include "platform/diagnostics.h"
#include "platform/handles.h"
#include "platform/paths.h"

#include <cstring>

namespace audioconfig {

namespace {

constexpr DWORD kNameRoom = 260;

// The registry step that failed: the default format is not set.
LONG Failed(std::string_view key, std::string_view reason, LONG error) {
    platform::ReportStep(platform::kStepFailed, "SetRecordingDefault", key, reason, static_cast<DWORD>(error));
    return -1;
}

}  // namespace

LONG SetRecordingDefault(LPCSTR subsys_id) {
    if (panelapp::ReadSetupOption(names::kOptionRecordingQuality, subsys_id) != 1) return 1;

    platform::UniqueHkey formats;
    if (const LONG error = RegOpenKeyExA(HKEY_CURRENT_USER, names::kWaveFormatsKey, 0, KEY_ALL_ACCESS, formats.put());
        error != ERROR_SUCCESS)
        return Failed(names::kWaveFormatsKey, "the user's wave formats did not open: no default format is set", error);
    DWORD count = 0;
    if (const LONG error = RegQueryInfoKeyA(formats.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                                            nullptr, nullptr, nullptr, nullptr);
        error != ERROR_SUCCESS)
        return Failed(names::kWaveFormatsKey, "the wave formats could not be counted: no default format is set", error);

    // "Software\Microsoft\Multimedia\Audio", the key that holds the default's name
    char parent_path[MAX_PATH] = {};
    // The last component is cut off in place, so the work is done on a copy of the constant path.
    std::strcpy(parent_path, names::kWaveFormatsKey);
    DWORD capacity = MAX_PATH;
    entry::StripLastComponent(parent_path, &capacity);

    for (DWORD index = 0; index < count; ++index) {
        // one byte beyond the room given, so that a name cut to the room is always terminated
        char name[kNameRoom + 1] = {};
        // Set again on each pass, because the call replaces it with the length of the name it
        // read.
        DWORD length = kNameRoom;
        const LONG read = RegEnumValueA(formats.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        // A name that was cut still counts, since its beginning is in the buffer; another failure
        // skips only this index.
        if (read != ERROR_SUCCESS && read != ERROR_MORE_DATA) continue;
        if (!platform::Contains(name, "CD")) continue;

        // Opened only for a match, so a missing parent key does no harm when no name fits. The
        // write goes to this other key and leaves the indexes of the formats unchanged.
        platform::UniqueHkey parent;
        if (const LONG error = RegOpenKeyExA(HKEY_CURRENT_USER, parent_path, 0, KEY_ALL_ACCESS, parent.put());
            error != ERROR_SUCCESS)
            return Failed(parent_path, "the key of the default format did not open", error);
        if (const LONG error =
                RegSetValueExA(parent.get(), names::kDefaultFormatValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                               static_cast<DWORD>(std::strlen(name) + 1));
            error != ERROR_SUCCESS)
            return Failed(names::kDefaultFormatValue, "the default format was not written", error);
    }
    // Also reached when no name held "CD", with the default left as it was.
    return 1;
}

}  // namespace audioconfig
