#pragma once
// Objects shared by name with every other process that loads the library: a mutex (a POSIX
// named semaphore of count 1) and small blocks of shared memory (POSIX shared memory objects).
// Names are given without the leading '/' that the system adds.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tn6200::platform {

class NamedMutex {
public:
    // Opens the mutex, creating it (released) when no process has yet.
    explicit NamedMutex(std::string name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    bool Valid() const { return sem_ != nullptr; }
    const std::string& Name() const { return name_; }
    // Waits until the mutex is released. A process that dies while holding a semaphore keeps it
    // taken for ever, so a holder that has not released it within abandonMs is taken to be gone
    // and the wait ends as for a released mutex (false tells that this happened); Unlock then
    // releases it again.
    bool Lock(int abandonMs);
    void Unlock();

private:
    std::string name_;
    void* sem_ = nullptr; // sem_t*
};

class SharedMemoryBlock {
public:
    enum class Opened { Failed, Existing, Created };

    SharedMemoryBlock() = default;
    ~SharedMemoryBlock();
    SharedMemoryBlock(const SharedMemoryBlock&) = delete;
    SharedMemoryBlock& operator=(const SharedMemoryBlock&) = delete;

    // Opens the named block, creating it with `size` zero bytes when it does not exist yet, and
    // maps it whole. A block that exists but is shorter is grown to `size` first.
    Opened OpenOrCreate(const std::string& name, std::size_t size);
    void Close();
    bool IsOpen() const { return data_ != nullptr; }
    std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    // The first four bytes as a 32-bit value (native order, as the host reads it).
    std::uint32_t Word() const;
    void SetWord(std::uint32_t v);
    // Writes the block back (for other processes that map it later).
    void Flush();

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// Removes a named object from the system (tests clean up after themselves with these).
void RemoveNamedMutex(const std::string& name);
void RemoveSharedMemory(const std::string& name);

} // namespace tn6200::platform
