#include "fileutil/shortcut.h"

#include "entry/module_context.h"
#include "fileutil/file_helpers.h"
#include "platform/handles.h"
#include "platform/paths.h"

#include <optional>
#include <string>

namespace fileutil {

namespace {

// Fills in the link and saves it as `file`; the status of the last step that failed, else `status`.
SetupStatus FillInAndSave(IShellLinkA& link, IPersistFile& persist, LPCSTR target_folder, LPCSTR program,
                          LPCSTR shortcut_name, const std::optional<std::string>& file, SetupStatus status) {
    // a target that does not fit is refused as the shell would refuse it
    const auto target = platform::JoinPath({target_folder, "\\", program});
    if (!target || FAILED(link.SetPath(target->c_str()))) status = kLinkNotFilledIn;
    if (FAILED(link.SetWorkingDirectory(target_folder))) status = kLinkNotFilledIn;
    if (FAILED(link.SetDescription(shortcut_name))) status = kLinkNotFilledIn;

    WCHAR wide_file[MAX_PATH] = {};
    if (!file || !MultiByteToWideChar(CP_ACP, 0, file->c_str(), -1, wide_file, MAX_PATH) ||
        FAILED(persist.Save(wide_file, TRUE)))
        status = kLinkNotSaved;
    return status;
}

}  // namespace

SetupStatus CreateShortcut(int csidl, LPCSTR shortcut_folder, LPCSTR target_folder, LPCSTR program,
                           LPCSTR shortcut_name) {
    auto folder = platform::JoinPath({shortcut_folder});
    if (csidl != 0) {
        const auto special = entry::SpecialFolder(nullptr, csidl, true);
        if (!special) return kFolderUnresolved;
        folder = platform::JoinPath({*special, JoinSeparator(shortcut_folder), shortcut_folder});
    }
    // a folder path that does not fit is never made, and the save then fails
    SetupStatus status = folder ? MakeDirTree(0, folder->c_str()) : kFolderNotCreated;
    const auto file = folder ? platform::JoinPath({*folder, "\\", shortcut_name, ".lnk"}) : std::nullopt;

    const platform::ScopedComInit com;
    platform::ComPtr<IShellLinkA> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.put_void())))
        return kLinkNotCreated;
    platform::ComPtr<IPersistFile> persist;
    if (FAILED(link->QueryInterface(IID_IPersistFile, persist.put_void()))) return kLinkNoPersist;
    return FillInAndSave(*link.get(), *persist.get(), target_folder, program, shortcut_name, file, status);
}

}  // namespace fileutil
