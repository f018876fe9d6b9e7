#include "audioconfig/recording_format.h"

#include "entry/module_context.h"
#include "panelapp/setup_options.h"
#include "names.h"
#include "platform/handles.h"
#include "platform/paths.h"

#include <cstring>

namespace audioconfig {

namespace {

constexpr DWORD kNameRoom = 260;

}  // namespace

LONG SetRecordingDefault(LPCSTR subsys_id) {
    if (panelapp::ReadSetupOption(names::kOptionRecordingQuality, subsys_id) != 1) return 1;

    platform::UniqueHkey formats;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, names::kWaveFormatsKey, 0, KEY_ALL_ACCESS, formats.put()) != ERROR_SUCCESS) return -1;
    DWORD count = 0;
    if (RegQueryInfoKeyA(formats.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return -1;

    // "Software\Microsoft\Multimedia\Audio", the key that holds the default's name
    char parent_path[MAX_PATH] = {};
    std::strcpy(parent_path, names::kWaveFormatsKey);
    DWORD capacity = MAX_PATH;
    entry::StripLastComponent(parent_path, &capacity);

    for (DWORD index = 0; index < count; ++index) {
        // one byte beyond the room given, so that a name cut to the room is always terminated
        char name[kNameRoom + 1] = {};
        DWORD length = kNameRoom;
        const LONG read = RegEnumValueA(formats.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (read != ERROR_SUCCESS && read != ERROR_MORE_DATA) continue;
        if (!platform::Contains(name, "CD")) continue;

        platform::UniqueHkey parent;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, parent_path, 0, KEY_ALL_ACCESS, parent.put()) != ERROR_SUCCESS) return -1;
        if (RegSetValueExA(parent.get(), names::kDefaultFormatValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                           static_cast<DWORD>(std::strlen(name) + 1)) != ERROR_SUCCESS)
            return -1;
    }
    return 1;
}

}  // namespace audioconfig
