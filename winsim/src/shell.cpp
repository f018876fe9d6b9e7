// winsim: special folders, COM initialisation, the shell-link object and
// code-page conversion.
#include "state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace winsim;

// Serves the Win32 shell, COM and code-page calls from the simulated machine that Current()
// returns, instead of from the real system. The calls announce themselves through Enter or
// EnterQuiet, and an error handed back by Enter ends the call with that error before it does its
// work. COM must be initialised before CoCreateInstance will hand out a link object. The link's
// setters fill string fields in memory, Save writes those fields as text into a node of the
// simulated file tree, and Load parses such a node back.
const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Succeeds only when the machine has an entry for this csidl and that entry holds a path; an
// absent entry and an empty one both give FALSE. fCreate and hwndOwner affect only the trace text,
// so no folder is made here.
BOOL WINAPI SHGetSpecialFolderPathA(HWND hwndOwner, LPSTR lpszPath, int csidl, BOOL fCreate) {
    // the trace tells which lookups had an owner window
    const std::string subject = std::to_string(csidl) + (fCreate ? " create" : "") + (hwndOwner ? " owner" : "");
    if (auto error = Enter("SHGetSpecialFolderPathA", subject)) {
        SetLastError(*error);
        return FALSE;
    }
    auto& folders = Current().special_folders;
    auto it = folders.find(csidl);
    if (!lpszPath || it == folders.end() || !it->second) return FALSE;
    // The caller's buffer is taken to hold MAX_PATH bytes. A longer path is cut to MAX_PATH - 1
    // characters plus the terminator, and the call still returns TRUE.
    std::snprintf(lpszPath, MAX_PATH, "%s", Utf8ToAnsi(*it->second).c_str());
    return TRUE;
}

namespace {
// Shared by both CoInitialize forms. Starting with no apartment, a first call returns S_OK and
// sets the count to 1, and a second in the same mode returns S_FALSE and sets it to 2. Both need a
// matching CoUninitialize. A call in the other mode returns RPC_E_CHANGED_MODE and leaves the
// count alone, so it must not be paired with one.
HRESULT Initialise(DWORD mode) {
    auto& s = Current();
    const auto wanted = mode & COINIT_APARTMENTTHREADED ? Machine::Apartment::SingleThreaded
                                                        : Machine::Apartment::MultiThreaded;
    if (s.apartment != Machine::Apartment::None && s.apartment != wanted) return RPC_E_CHANGED_MODE;
    // Has to be read before the apartment is assigned below, or every call would look like a
    // repeat. An apartment the caller already had also makes this false, giving S_FALSE while
    // com_inits is still 0.
    const bool first = s.apartment == Machine::Apartment::None;
    s.apartment = wanted;
    ++s.com_inits;
    return first ? S_OK : S_FALSE;
}
}  // namespace

HRESULT WINAPI CoInitializeEx(LPVOID, DWORD dwCoInit) {
    if (auto error = Enter("CoInitializeEx", std::to_string(dwCoInit))) return HRESULT_FROM_WIN32(*error);
    return Initialise(dwCoInit);
}

HRESULT WINAPI CoInitialize(LPVOID) {
    if (auto error = Enter("CoInitialize", "")) return HRESULT_FROM_WIN32(*error);
    return Initialise(COINIT_APARTMENTTHREADED);
}

void WINAPI CoUninitialize() {
    // The result is not used: this function returns void and has no way to report an error.
    EnterQuiet("CoUninitialize", "");
    auto& s = Current();
    if (s.com_inits > 0) {
        // With com_inits at 2, the first call leaves 1 and the apartment stays; the second reaches
        // 0 and clears it, unless the caller's own initialisation still holds it.
        if (--s.com_inits == 0 && !s.caller_apartment) s.apartment = Machine::Apartment::None;
        return;
    }
    // one more than was initialised here: the caller's own initialisation ends
    if (s.caller_apartment) {
        s.caller_apartment = false;
        s.apartment = Machine::Apartment::None;
    }
}

namespace {

// A COM path: UTF-16, as the file functions take it in UTF-8.
std::string Narrow(LPCOLESTR wide) { return wide ? Utf16ToUtf8(wide) : std::string(); }

// Truncates rather than fails: "C:\Temp" with cch 5 yields "C:\T" plus the terminator, and the
// result is still S_OK. The check for cch <= 0 also keeps cch - 1 from going negative before the
// cast to an unsigned size.
HRESULT CopyText(const std::string& text, LPSTR buffer, int cch) {
    if (!buffer || cch <= 0) return E_INVALIDARG;
    const std::size_t count = std::min<std::size_t>(text.size(), static_cast<std::size_t>(cch - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return S_OK;
}

// A shortcut file in winsim is a small text record of the link's fields.
class ShellLink final : public IShellLinkA, public IPersistFile {
public:
    // com_objects counts the link objects alive, so a reference the caller never releases shows up
    // there as a count that does not fall.
    ShellLink() { ++Current().com_objects; }
    ~ShellLink() override { --Current().com_objects; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // IUnknown is answered with the IShellLinkA base whichever interface the caller asks
        // through. COM compares IUnknown pointers to tell whether two interfaces belong to one
        // object, so this choice must stay the same for both.
        if (riid == IID_IUnknown || riid == IID_IShellLinkA) {
            *ppv = static_cast<IShellLinkA*>(this);
        } else if (riid == IID_IPersistFile) {
            if (auto error = Enter("IShellLinkA::QueryInterface", "IPersistFile")) {
                *ppv = nullptr;
                return HRESULT_FROM_WIN32(*error);
            }
            *ppv = static_cast<IPersistFile*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        // Reached only when an interface was handed out; the failing branches null *ppv and take
        // no reference.
        ++refs_;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Copied to a local because refs_ no longer exists once the object has deleted itself.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetPath(LPSTR pszFile, int cch, WIN32_FIND_DATAA* pfd, DWORD) override {
        if (pfd) *pfd = WIN32_FIND_DATAA{};
        HRESULT hr = CopyText(target_, pszFile, cch);
        // An empty target still writes an empty string, and S_FALSE tells the caller there was no
        // path. A bad buffer keeps its E_INVALIDARG.
        return SUCCEEDED(hr) && target_.empty() ? S_FALSE : hr;
    }
    HRESULT STDMETHODCALLTYPE GetDescription(LPSTR pszName, int cch) override { return CopyText(description_, pszName, cch); }
    HRESULT STDMETHODCALLTYPE SetDescription(LPCSTR pszName) override { return Set("SetDescription", pszName, description_); }
    HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPSTR pszDir, int cch) override { return CopyText(directory_, pszDir, cch); }
    HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR pszDir) override {
        return Set("SetWorkingDirectory", pszDir, directory_);
    }
    HRESULT STDMETHODCALLTYPE GetArguments(LPSTR pszArgs, int cch) override { return CopyText(arguments_, pszArgs, cch); }
    HRESULT STDMETHODCALLTYPE SetArguments(LPCSTR pszArgs) override { return Set("SetArguments", pszArgs, arguments_); }
    HRESULT STDMETHODCALLTYPE GetShowCmd(int* piShowCmd) override {
        if (!piShowCmd) return E_POINTER;
        *piShowCmd = SW_SHOWNORMAL;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIconLocation(LPSTR pszIconPath, int cch, int* piIcon) override {
        if (piIcon) *piIcon = 0;
        return CopyText(icon_, pszIconPath, cch);
    }
    HRESULT STDMETHODCALLTYPE SetPath(LPCSTR pszFile) override { return Set("SetPath", pszFile, target_); }

    // Fields change only after the node is found and its header matches, so a failed load leaves
    // the link as it was. A key that the record lacks keeps its earlier value.
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, DWORD) override {
        const std::string path = Narrow(pszFileName);
        if (auto error = Enter("IPersistFile::Load", path)) return HRESULT_FROM_WIN32(*error);
        Lookup found = FindPathUtf8(path, true);
        if (!found.node || found.node->folder) return HRESULT_FROM_WIN32(found.node ? ERROR_ACCESS_DENIED : found.error);
        const std::string& content = found.node->content;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        if (content.rfind(kHeader, 0) != 0) return E_FAIL;
        std::size_t start = 0;
        while (start < content.size()) {
            std::size_t end = content.find('\n', start);
            // A last line without a newline runs to the end of the content; start then passes the
            // size and the loop ends.
            if (end == std::string::npos) end = content.size();
            const std::string line = content.substr(start, end - start);
            start = end + 1;
            // Only the first equals sign splits the line, so "Arguments=/mode=2" gives the value
            // "/mode=2". The header line has none and is skipped.
            const auto equals = line.find('=');
            if (equals == std::string::npos) continue;
            const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
            if (key == "Target") target_ = value;
            if (key == "WorkingDirectory") directory_ = value;
            if (key == "Description") description_ = value;
            if (key == "Arguments") arguments_ = value;
            if (key == "IconLocation") icon_ = value;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR pszFileName, BOOL) override {
        const std::string path = Narrow(pszFileName);
        if (auto error = Enter("IPersistFile::Save", path)) return HRESULT_FROM_WIN32(*error);
        Lookup found = FindPathUtf8(path, true);
        // A missing file is fine as long as its parent folder was found, since the node is created
        // below.
        if (!found.parent && !found.node) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        if (found.node && (found.node->folder || (found.node->attributes & FILE_ATTRIBUTE_READONLY) ||
                           found.node->access != Access::Full))
            return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
        if (!found.node) {
            auto node = std::make_shared<FsNode>();
            node->name = found.name;
            node->attributes = FILE_ATTRIBUTE_ARCHIVE;
            // The map key is the upper-cased name, while the node keeps the spelling the caller
            // gave.
            found.parent->children[Upper(found.name)] = node;
            found.node = node;
        }
        // Replaces the whole content. The header must come first and the key names must match
        // those compared in Load, or a saved link would not read back.
        found.node->content = std::string(kHeader) + "\nTarget=" + target_ + "\nWorkingDirectory=" + directory_ +
                              "\nDescription=" + description_ + "\nArguments=" + arguments_ +
                              "\nIconLocation=" + icon_ + "\n";
        Current().Record("write file", found.path, "shortcut to " + target_);
        return S_OK;
    }

private:
    static constexpr const char* kHeader = "[winsim shell link]";

    // Common path of the setters. Enter runs before the null check, so a null argument is traced
    // too, and the field is left untouched on either failure.
    HRESULT Set(const char* what, LPCSTR text, std::string& field) {
        const std::string function = std::string("IShellLinkA::") + what;
        if (auto error = Enter(function.c_str(), Subject(text))) return HRESULT_FROM_WIN32(*error);
        if (!text) return E_INVALIDARG;
        field = text;
        return S_OK;
    }

    // Starts at 1 for the creator, which CoCreateInstance gives up once it has asked for the
    // interface.
    ULONG refs_ = 1;
    std::string target_, directory_, description_, arguments_, icon_;
};

}  // namespace

HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (auto error = Enter("CoCreateInstance", "")) return HRESULT_FROM_WIN32(*error);
    if (Current().apartment == Machine::Apartment::None) return CO_E_NOTINITIALIZED;
    if (!(rclsid == CLSID_ShellLink) || !(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    auto* link = new ShellLink();
    HRESULT hr = link->QueryInterface(riid, ppv);
    // Drops the creator's reference. After a successful query the count goes 2 to 1 and the caller
    // owns the object; after a failed one it goes 1 to 0, the object is deleted and *ppv is null.
    link->Release();
    return hr;
}

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                               int cchWideChar) {
    if (auto error = Enter("MultiByteToWideChar", Subject(lpMultiByteStr))) {
        SetLastError(*error);
        return 0;
    }
    if (!lpMultiByteStr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A negative length means a terminated string, and the terminator is converted with it: "abc"
    // with -1 gives 4, while an explicit 3 gives 3 and leaves the output unterminated.
    const std::size_t length = cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : static_cast<std::size_t>(cbMultiByte);
    const std::string_view text(lpMultiByteStr, length);
    // Any code page other than CP_UTF8 is handled as the ANSI one.
    const std::u16string wide = Utf8ToUtf16(CodePage == CP_UTF8 ? std::string(text) : AnsiToUtf8(text));
    const std::size_t count = wide.size();
    // A zero size asks for the needed length, counted in UTF-16 units, so a character that takes a
    // surrogate pair counts as two.
    if (cchWideChar == 0) return static_cast<int>(count);
    if (!lpWideCharStr || static_cast<std::size_t>(cchWideChar) < count) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(wide.begin(), wide.end(), lpWideCharStr);
    return static_cast<int>(count);
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                               int cbMultiByte, LPCSTR, BOOL* lpUsedDefaultChar) {
    EnterQuiet("WideCharToMultiByte", "");
    if (!lpWideCharStr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::size_t count = 0;
    // The post-increment counts the terminator as well: L"ab" stops with count at 3.
    if (cchWideChar < 0)
        while (lpWideCharStr[count++]) {
        }
    else
        count = static_cast<std::size_t>(cchWideChar);
    const std::string utf8 = Utf16ToUtf8(std::u16string_view(lpWideCharStr, count));
    bool used_default = false;
    // Stays false for used_default when the target is UTF-8, as only the ANSI conversion can set
    // it. WC_NO_BEST_FIT_CHARS turns off that conversion's best-fit argument.
    const std::string text =
        CodePage == CP_UTF8 ? utf8 : Utf8ToAnsi(utf8, (dwFlags & WC_NO_BEST_FIT_CHARS) == 0, &used_default);
    // Set before the size checks, so a length query or a too-small buffer still reports it.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = used_default ? TRUE : FALSE;
    if (cbMultiByte == 0) return static_cast<int>(text.size());
    if (!lpMultiByteStr || static_cast<std::size_t>(cbMultiByte) < text.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpMultiByteStr, text.data(), text.size());
    return static_cast<int>(text.size());
}
