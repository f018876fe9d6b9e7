// Shared by the file utility tests.
#pragma once

#include <winsim/machine.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

namespace fileutil_testing {

// The longest path that a file-system or shell-link call was handed ("a -> b" subjects are two paths).
inline std::size_t LongestPathUsed(const winsim::Machine& m) {
    constexpr std::string_view kPathFunctions[] = {
        "GetFileAttributesA", "SetFileAttributesA", "DeleteFileA",           "RemoveDirectoryA",
        "CreateDirectoryA",   "CopyFileA",          "FindFirstFileA",        "IPersistFile::Save",
        "IShellLinkA::SetPath", "IShellLinkA::SetWorkingDirectory", "CreateFileA", "PathFileExistsA",
    };
    std::size_t longest = 0;
    for (const auto& call : m.calls()) {
        if (std::find(std::begin(kPathFunctions), std::end(kPathFunctions), call.function) == std::end(kPathFunctions))
            continue;
        std::string_view subject = call.subject;
        for (std::size_t cut; (cut = subject.find(" -> ")) != std::string_view::npos; subject.remove_prefix(cut + 4))
            longest = std::max(longest, cut);
        longest = std::max(longest, subject.size());
    }
    return longest;
}

// `base` extended by folders of d's to exactly `length` characters.
inline std::string PathOfLength(std::string base, std::size_t length) {
    EXPECT_GE(length, base.size() + 2);
    while (length - base.size() > 60) base += "\\" + std::string(49, 'd');
    base += "\\" + std::string(length - base.size() - 1, 'd');
    return base;
}

}  // namespace fileutil_testing
