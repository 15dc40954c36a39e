#pragma once
// Objects shared by name with every other process of the same user that loads the library: a
// mutex and small blocks of shared memory. On Windows they are the system's own named objects
// under the names given (CreateMutexA, CreateFileMappingA; named_objects_win.cpp); on POSIX
// (named_objects_posix.cpp) shared memory objects, whose names are given without the leading
// '/' that the system adds, and the mutex below.
//
// The mutex is an advisory lock (flock) on a lock file in the user's private runtime folder
// (see UserLockFolder). The kernel drops such a lock the moment its holder ends, however it
// ends, so a holder that dies frees it at once and no time-out has to guess whether a slow
// holder is gone; and a lock that is held is never taken by a second process. Every object is
// created for its user alone (mode 0600, whatever the process's umask).
#include <cstddef>
#include <cstdint>
#include <string>

namespace tn6200::platform {

// The user's folder for lock files: "$XDG_RUNTIME_DIR/tn6200" when the runtime folder is the
// user's own and private, else "/tmp/tn6200-<uid>"; created mode 0700. "" (with the reason in
// error) when it cannot be used: another user's folder, a link or a file in its place.
std::string UserLockFolder(std::string& error);
// Makes path a folder private to this user (creating it 0700, or taking group and other
// rights away from one the user owns); false with the reason when another user owns it or
// something else stands at its name.
bool MakePrivateFolder(const std::string& path, std::string& error);

class NamedMutex {
public:
    enum class LockResult {
        Acquired,    // this object holds the mutex
        Busy,        // another process held it for the whole wait (it is not taken)
        Unavailable, // the mutex cannot be used (Error() says why)
    };

    // Opens the mutex's lock file, creating it when no process has yet.
    explicit NamedMutex(std::string name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    bool Valid() const { return fd_ >= 0 || handle_ != nullptr; }
    const std::string& Name() const { return name_; }
    // The lock file ("" when there is none).
    const std::string& Path() const { return path_; }
    // Why the mutex cannot be used ("" when it can).
    const std::string& Error() const { return error_; }

    // Waits at most waitMs (real time) for the mutex.
    LockResult Lock(int waitMs);
    // Releases the mutex when this object holds it.
    void Unlock();
    bool Held() const { return held_; }

private:
    std::string name_;
    std::string path_;
    std::string error_;
    int fd_ = -1;
    void* handle_ = nullptr; // the Windows mutex
    bool held_ = false;
};

class SharedMemoryBlock {
public:
    enum class Opened { Failed, Existing, Created };

    SharedMemoryBlock() = default;
    ~SharedMemoryBlock();
    SharedMemoryBlock(const SharedMemoryBlock&) = delete;
    SharedMemoryBlock& operator=(const SharedMemoryBlock&) = delete;

    // Opens the named block, creating it (mode 0600) with `size` zero bytes when it does not
    // exist yet, and maps it whole. A block that exists but is shorter is grown to `size` first.
    Opened OpenOrCreate(const std::string& name, std::size_t size);
    void Close();
    bool IsOpen() const { return data_ != nullptr; }
    std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    // Why the last OpenOrCreate failed ("" when it did not).
    const std::string& Error() const { return error_; }
    // The first four bytes as a 32-bit value (native order, as the host reads it).
    std::uint32_t Word() const;
    void SetWord(std::uint32_t v);
    // Writes the block back (for other processes that map it later).
    void Flush();

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapping_ = nullptr; // the Windows file mapping
    std::string error_;
};

// Removes a named object from the system (tests clean up after themselves with these; a lock
// file removed while another process uses it no longer excludes that process).
void RemoveNamedMutex(const std::string& name);
void RemoveSharedMemory(const std::string& name);

} // namespace tn6200::platform
