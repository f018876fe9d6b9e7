// The host's folders as the check reads a package from them: each entry is opened without
// following a link, and its kind is taken from what was opened, so that an entry swapped for a
// link, a pipe or a device between the listing and the read is never followed or waited on.
// Folders are opened through their parent's descriptor, never by a path rebuilt from the root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace check {

enum class HostKind { File, Folder, Link, Other };

class HostEntry;

class HostFolder {
public:
    // The folder at `path`, which the person who gave it may have given as a link; nullopt with
    // `why` set ("no such folder", "not a folder", or the system's message).
    static std::optional<HostFolder> OpenRoot(const std::filesystem::path& path, std::string& why);

    HostFolder(HostFolder&&) noexcept;
    HostFolder& operator=(HostFolder&&) noexcept;
    ~HostFolder();

    // The names in the folder, "." and ".." left out; nullopt with `why` set when it cannot be listed.
    std::optional<std::vector<std::string>> Names(std::string& why);
    // The entry `name` of the folder, opened for what it is now; nullopt with `why` set when it
    // cannot be opened (it went away, or may not be read).
    std::optional<HostEntry> Open(const std::string& name, std::string& why);

private:
    struct State;
    explicit HostFolder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
    friend class HostEntry;
};

class HostEntry {
public:
    HostEntry(HostEntry&&) noexcept;
    HostEntry& operator=(HostEntry&&) noexcept;
    ~HostEntry();

    HostKind kind() const { return kind_; }
    std::uint64_t size() const { return size_; }
    bool read_only() const { return read_only_; }  // nobody may write it
    // For a file: its first `limit` bytes at most; nullopt with `why` set when the read fails.
    std::optional<std::string> Read(std::uint64_t limit, std::string& why);
    // For a folder: the folder itself, through this entry's descriptor.
    std::optional<HostFolder> AsFolder(std::string& why);

private:
    struct State;
    HostEntry(std::unique_ptr<State> state, HostKind kind, std::uint64_t size, bool read_only);
    std::unique_ptr<State> state_;
    HostKind kind_;
    std::uint64_t size_;
    bool read_only_;
    friend class HostFolder;
};

}  // namespace check
