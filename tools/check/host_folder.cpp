#include "host_folder.h"

#include <utility>

#ifdef _WIN32
#include <fstream>
#include <system_error>
#else
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace check {

namespace fs = std::filesystem;

#ifndef _WIN32

namespace {

std::string SystemMessage(int error) { return std::strerror(error); }

// A descriptor of the host, closed with its holder.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

struct HostFolder::State {
    std::unique_ptr<DIR, DirCloser> dir;
};

struct HostEntry::State {
    Descriptor fd;
};

namespace {

// A listing of the folder open at `fd`, which it takes.
std::optional<std::unique_ptr<DIR, DirCloser>> Listing(Descriptor fd, std::string& why) {
    DIR* dir = fdopendir(fd.get());
    if (!dir) {
        why = SystemMessage(errno);
        return std::nullopt;
    }
    fd.release();
    return std::unique_ptr<DIR, DirCloser>(dir);
}

}  // namespace

std::optional<HostFolder> HostFolder::OpenRoot(const fs::path& path, std::string& why) {
    Descriptor fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        const int error = errno;
        struct stat status {};
        why = error == ENOENT ? "no such folder" : error == ENOTDIR ? "not a folder" : SystemMessage(error);
        if (error == ENOTDIR && stat(path.c_str(), &status) != 0) why = "no such folder";
        return std::nullopt;
    }
    auto dir = Listing(std::move(fd), why);
    if (!dir) return std::nullopt;
    return HostFolder(std::make_unique<State>(State{std::move(*dir)}));
}

std::optional<std::vector<std::string>> HostFolder::Names(std::string& why) {
    std::vector<std::string> names;
    rewinddir(state_->dir.get());
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(state_->dir.get());
        if (!entry) break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    if (errno != 0) {
        why = SystemMessage(errno);
        return std::nullopt;
    }
    return names;
}

std::optional<HostEntry> HostFolder::Open(const std::string& name, std::string& why) {
    const int folder = dirfd(state_->dir.get());
    const auto unopened = [&](HostKind kind) {
        return HostEntry(std::make_unique<HostEntry::State>(), kind, 0, false);
    };
    // What was listed may have been swapped since, so nothing is checked by name: the entry is
    // opened without following a link, a pipe opens at once instead of waiting for a writer, and
    // the kind is that of what opened. (Only root can make a device node; one is opened and closed
    // unread.)
    Descriptor fd(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ELOOP) return unopened(HostKind::Link);
        if (errno == ENXIO) return unopened(HostKind::Other);  // a socket
        why = SystemMessage(errno);
        return std::nullopt;
    }
    struct stat status {};
    if (fstat(fd.get(), &status) != 0) {
        why = SystemMessage(errno);
        return std::nullopt;
    }
    HostKind kind = HostKind::Other;
    if (S_ISDIR(status.st_mode)) kind = HostKind::Folder;
    if (S_ISREG(status.st_mode)) {
        kind = HostKind::File;
        const int flags = fcntl(fd.get(), F_GETFL);
        if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
            why = SystemMessage(errno);
            return std::nullopt;
        }
    }
    if (kind == HostKind::Other) return unopened(kind);
    const bool read_only = (status.st_mode & S_IWUSR) == 0;
    return HostEntry(std::make_unique<HostEntry::State>(HostEntry::State{std::move(fd)}), kind,
                     kind == HostKind::File ? static_cast<std::uint64_t>(status.st_size) : 0, read_only);
}

std::optional<std::string> HostEntry::Read(std::uint64_t limit, std::string& why) {
    std::string content(static_cast<std::size_t>(std::min(limit, size_)), '\0');
    std::size_t got = 0;
    while (got < content.size()) {
        const ssize_t n = read(state_->fd.get(), content.data() + got, content.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = SystemMessage(errno);
            return std::nullopt;
        }
        if (n == 0) break;  // a file that shrank meanwhile
        got += static_cast<std::size_t>(n);
    }
    content.resize(got);
    return content;
}

std::optional<HostFolder> HostEntry::AsFolder(std::string& why) {
    auto dir = Listing(std::move(state_->fd), why);
    if (!dir) return std::nullopt;
    return HostFolder(std::make_unique<HostFolder::State>(HostFolder::State{std::move(*dir)}));
}

#else

// Windows: by path, through the standard library. Its checks of a link are made just before the
// read, not through the handle that reads; the check there reads only packages of one's own.
struct HostFolder::State {
    fs::path path;
};

struct HostEntry::State {
    fs::path path;
};

std::optional<HostFolder> HostFolder::OpenRoot(const fs::path& path, std::string& why) {
    std::error_code code;
    const fs::file_status status = fs::status(path, code);
    if (code || !fs::exists(status)) {
        why = "no such folder";
        return std::nullopt;
    }
    if (!fs::is_directory(status)) {
        why = "not a folder";
        return std::nullopt;
    }
    return HostFolder(std::make_unique<State>(State{path}));
}

std::optional<std::vector<std::string>> HostFolder::Names(std::string& why) {
    std::vector<std::string> names;
    std::error_code code;
    for (fs::directory_iterator it(state_->path, code), end; !code && it != end; it.increment(code)) {
        const std::u8string name = it->path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    if (code) {
        why = code.message();
        return std::nullopt;
    }
    return names;
}

std::optional<HostEntry> HostFolder::Open(const std::string& name, std::string& why) {
    const fs::path path = state_->path / fs::path(std::u8string(name.begin(), name.end()));
    std::error_code code;
    const fs::file_status status = fs::symlink_status(path, code);
    if (code) {
        why = code.message();
        return std::nullopt;
    }
    HostKind kind = fs::is_symlink(status)        ? HostKind::Link
                    : fs::is_directory(status)    ? HostKind::Folder
                    : fs::is_regular_file(status) ? HostKind::File
                                                  : HostKind::Other;
    std::uint64_t size = 0;
    if (kind == HostKind::File) {
        size = fs::file_size(path, code);
        if (code) {
            why = code.message();
            return std::nullopt;
        }
    }
    const bool read_only = (status.permissions() & fs::perms::owner_write) == fs::perms::none;
    return HostEntry(std::make_unique<HostEntry::State>(HostEntry::State{path}), kind, size, read_only);
}

std::optional<std::string> HostEntry::Read(std::uint64_t limit, std::string& why) {
    std::ifstream in(state_->path, std::ios::binary);
    std::string content(static_cast<std::size_t>(std::min(limit, size_)), '\0');
    if (in) in.read(content.data(), static_cast<std::streamsize>(content.size()));
    if (!in && !in.eof()) {
        why = "cannot read the file";
        return std::nullopt;
    }
    content.resize(static_cast<std::size_t>(in.gcount()));
    return content;
}

std::optional<HostFolder> HostEntry::AsFolder(std::string&) {
    return HostFolder(std::make_unique<HostFolder::State>(HostFolder::State{state_->path}));
}

#endif

HostFolder::HostFolder(std::unique_ptr<State> state) : state_(std::move(state)) {}
HostFolder::HostFolder(HostFolder&&) noexcept = default;
HostFolder& HostFolder::operator=(HostFolder&&) noexcept = default;
HostFolder::~HostFolder() = default;

HostEntry::HostEntry(std::unique_ptr<State> state, HostKind kind, std::uint64_t size, bool read_only)
    : state_(std::move(state)), kind_(kind), size_(size), read_only_(read_only) {}
HostEntry::HostEntry(HostEntry&&) noexcept = default;
HostEntry& HostEntry::operator=(HostEntry&&) noexcept = default;
HostEntry::~HostEntry() = default;

}  // namespace check
