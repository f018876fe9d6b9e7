#include "fileutil/file_helpers.h"

namespace fileutil {

SetupStatus DeleteFileForced(LPCSTR path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return kDeleteNoFile;
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!DeleteFileA(path)) return WithError(kDeleteFailed, GetLastError());
    return kSetupSuccess;
}

}  // namespace fileutil
