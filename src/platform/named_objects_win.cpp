#include "platform/named_objects.h"

#include <windows.h>

#include <cstring>

namespace tn6200::platform {

namespace {

std::string Reason(const std::string& what, DWORD code) { return what + ": Windows error " + std::to_string(code); }

} // namespace

// The session's mutex of that name, created by the first process that asks; Windows hands a
// mutex whose holder ended to the next waiter (as abandoned), so a holder that dies frees it.
NamedMutex::NamedMutex(std::string name) : name_(std::move(name))
{
    HANDLE h = CreateMutexA(nullptr, FALSE, name_.c_str());
    if (h == nullptr) {
        error_ = Reason("mutex " + name_, GetLastError());
        return;
    }
    handle_ = h;
}

NamedMutex::~NamedMutex()
{
    Unlock();
    if (handle_ != nullptr)
        CloseHandle(static_cast<HANDLE>(handle_));
}

NamedMutex::LockResult NamedMutex::Lock(int waitMs)
{
    if (handle_ == nullptr)
        return LockResult::Unavailable;
    if (held_)
        return LockResult::Acquired;
    switch (WaitForSingleObject(static_cast<HANDLE>(handle_), static_cast<DWORD>(waitMs > 0 ? waitMs : 0))) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
        held_ = true;
        return LockResult::Acquired;
    case WAIT_TIMEOUT:
        return LockResult::Busy;
    default:
        error_ = Reason("mutex " + name_, GetLastError());
        return LockResult::Unavailable;
    }
}

void NamedMutex::Unlock()
{
    if (!held_)
        return;
    ReleaseMutex(static_cast<HANDLE>(handle_));
    held_ = false;
}

SharedMemoryBlock::~SharedMemoryBlock() { Close(); }

SharedMemoryBlock::Opened SharedMemoryBlock::OpenOrCreate(const std::string& name, std::size_t size)
{
    Close();
    error_.clear();
    if (size == 0) {
        error_ = "shared memory " + name + ": no size";
        return Opened::Failed;
    }
    // A mapping backed by the paging file, zero-filled when it is made; another process that
    // made it first keeps its size.
    HANDLE m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(size),
                                  name.c_str());
    if (m == nullptr) {
        error_ = Reason("shared memory " + name, GetLastError());
        return Opened::Failed;
    }
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    void* view = MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, size);
    if (view == nullptr) {
        error_ = Reason("shared memory " + name + " (" + std::to_string(size) + " bytes)", GetLastError());
        CloseHandle(m);
        return Opened::Failed;
    }
    mapping_ = m;
    data_ = static_cast<std::uint8_t*>(view);
    size_ = size;
    return existed ? Opened::Existing : Opened::Created;
}

void SharedMemoryBlock::Close()
{
    if (data_ != nullptr)
        UnmapViewOfFile(data_);
    if (mapping_ != nullptr)
        CloseHandle(static_cast<HANDLE>(mapping_));
    data_ = nullptr;
    mapping_ = nullptr;
    size_ = 0;
}

void SharedMemoryBlock::Flush()
{
    if (data_ != nullptr)
        FlushViewOfFile(data_, size_);
}

// Named objects go with the last handle to them; there is nothing to remove.
void RemoveNamedMutex(const std::string&) {}
void RemoveSharedMemory(const std::string&) {}

} // namespace tn6200::platform
