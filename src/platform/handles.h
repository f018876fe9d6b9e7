// Small RAII holders, one per handle kind, so that every early return releases
// what it took. All share the verbs get, reset, release and put (put resets the
// holder before handing out its address). Releasing keeps GetLastError intact.
#pragma once

#include "platform/win32.h"

#include <utility>

namespace platform {

template <typename Traits>
class UniqueResource {
public:
    using Type = typename Traits::Type;

    UniqueResource() = default;
    explicit UniqueResource(Type value) : value_(value) {}
    ~UniqueResource() { reset(); }
    UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;

    Type get() const { return value_; }
    explicit operator bool() const { return value_ != Traits::Invalid(); }
    void reset(Type value = Traits::Invalid()) {
        if (value_ != Traits::Invalid()) {
            const DWORD error = GetLastError();
            Traits::Free(value_);
            SetLastError(error);
        }
        value_ = value;
    }
    Type release() { return std::exchange(value_, Traits::Invalid()); }
    Type* put() {
        reset();
        return &value_;
    }

private:
    Type value_ = Traits::Invalid();
};

struct KeyTraits {
    using Type = HKEY;
    static Type Invalid() { return nullptr; }
    static void Free(Type key) { RegCloseKey(key); }
};
// A registry key opened or created by the system (never a predefined root).
using UniqueHkey = UniqueResource<KeyTraits>;

struct FindTraits {
    using Type = HANDLE;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static void Free(Type find) { FindClose(find); }
};
// A file listing from FindFirstFileA.
using UniqueFind = UniqueResource<FindTraits>;

struct FileTraits {
    using Type = HANDLE;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static void Free(Type file) { CloseHandle(file); }
};
// A file from CreateFileA (invalid value INVALID_HANDLE_VALUE).
using UniqueFile = UniqueResource<FileTraits>;

struct HandleTraits {
    using Type = HANDLE;
    static Type Invalid() { return nullptr; }
    static void Free(Type handle) { CloseHandle(handle); }
};
// A kernel object such as a process or thread (invalid value null).
using UniqueHandle = UniqueResource<HandleTraits>;

struct LocalTraits {
    using Type = HLOCAL;
    static Type Invalid() { return nullptr; }
    static void Free(Type block) { LocalFree(block); }
};
// A block of the process's local heap.
using UniqueLocal = UniqueResource<LocalTraits>;

struct DevInfoTraits {
    using Type = HDEVINFO;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static void Free(Type list) { SetupDiDestroyDeviceInfoList(list); }
};
// A SetupAPI device information set.
using UniqueDevInfo = UniqueResource<DevInfoTraits>;

struct LibraryTraits {
    using Type = HMODULE;
    static Type Invalid() { return nullptr; }
    static void Free(Type module) { FreeLibrary(module); }
};
// A reference to a loaded library.
using UniqueLibrary = UniqueResource<LibraryTraits>;

// A movable global block, locked for as long as the holder lives.
class LockedGlobal {
public:
    explicit LockedGlobal(SIZE_T size) : block_(GlobalAlloc(GMEM_MOVEABLE, size)) {
        if (block_) data_ = GlobalLock(block_);
    }
    ~LockedGlobal() {
        const DWORD error = GetLastError();
        if (data_) GlobalUnlock(block_);
        if (block_) GlobalFree(block_);
        SetLastError(error);
    }
    LockedGlobal(const LockedGlobal&) = delete;
    LockedGlobal& operator=(const LockedGlobal&) = delete;

    void* data() const { return data_; }

private:
    HGLOBAL block_ = nullptr;
    void* data_ = nullptr;
};

// A COM interface pointer, released when the holder goes.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    void reset() {
        if (ptr_) std::exchange(ptr_, nullptr)->Release();
    }
    void** put_void() {
        reset();
        return reinterpret_cast<void**>(&ptr_);
    }

private:
    T* ptr_ = nullptr;
};

// COM on the calling thread for the holder's life. A thread that already has
// another apartment refuses (RPC_E_CHANGED_MODE) and is then left alone; every
// initialisation that succeeded, S_FALSE included, is balanced.
class ScopedComInit {
public:
    ScopedComInit() : result_(CoInitialize(nullptr)) {}
    ~ScopedComInit() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ScopedComInit(const ScopedComInit&) = delete;
    ScopedComInit& operator=(const ScopedComInit&) = delete;

private:
    HRESULT result_;
};

}  // namespace platform
