#include "platform/named_objects.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tn6200::platform {

namespace {
constexpr mode_t kShared = 0666;
std::string SystemName(const std::string& name) { return "/" + name; }
sem_t* Sem(void* p) { return static_cast<sem_t*>(p); }
} // namespace

NamedMutex::NamedMutex(std::string name) : name_(std::move(name))
{
    sem_t* s = ::sem_open(SystemName(name_).c_str(), O_CREAT, kShared, 1);
    sem_ = s == SEM_FAILED ? nullptr : s;
}

NamedMutex::~NamedMutex()
{
    if (sem_ != nullptr)
        ::sem_close(Sem(sem_));
}

bool NamedMutex::Lock(int abandonMs)
{
    if (sem_ == nullptr)
        return false;
    timespec until{};
    ::clock_gettime(CLOCK_REALTIME, &until);
    const long ms = abandonMs > 0 ? abandonMs : 0;
    until.tv_sec += ms / 1000;
    until.tv_nsec += (ms % 1000) * 1'000'000L;
    if (until.tv_nsec >= 1'000'000'000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1'000'000'000L;
    }
    for (;;) {
        if (::sem_timedwait(Sem(sem_), &until) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

void NamedMutex::Unlock()
{
    if (sem_ != nullptr)
        ::sem_post(Sem(sem_));
}

SharedMemoryBlock::~SharedMemoryBlock() { Close(); }

SharedMemoryBlock::Opened SharedMemoryBlock::OpenOrCreate(const std::string& name, std::size_t size)
{
    Close();
    if (size == 0)
        return Opened::Failed;
    const std::string sys = SystemName(name);
    Opened how = Opened::Created;
    int fd = ::shm_open(sys.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kShared);
    if (fd < 0 && errno == EEXIST) {
        how = Opened::Existing;
        fd = ::shm_open(sys.c_str(), O_RDWR | O_CLOEXEC, kShared);
    }
    if (fd < 0)
        return Opened::Failed;
    // A new object has no bytes yet, and one made by somebody else may be short: mapping past
    // its end would fault on the first access.
    struct stat st{};
    if (::fstat(fd, &st) != 0 ||
        (static_cast<std::size_t>(st.st_size) < size && ::ftruncate(fd, static_cast<off_t>(size)) != 0)) {
        ::close(fd);
        return Opened::Failed;
    }
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED)
        return Opened::Failed;
    data_ = static_cast<std::uint8_t*>(p);
    size_ = size;
    return how;
}

void SharedMemoryBlock::Close()
{
    if (data_ != nullptr)
        ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

std::uint32_t SharedMemoryBlock::Word() const
{
    std::uint32_t v = 0;
    if (data_ != nullptr && size_ >= sizeof v)
        std::memcpy(&v, data_, sizeof v);
    return v;
}

void SharedMemoryBlock::SetWord(std::uint32_t v)
{
    if (data_ != nullptr && size_ >= sizeof v)
        std::memcpy(data_, &v, sizeof v);
}

void SharedMemoryBlock::Flush()
{
    if (data_ != nullptr)
        ::msync(data_, size_, MS_SYNC);
}

void RemoveNamedMutex(const std::string& name) { ::sem_unlink(SystemName(name).c_str()); }
void RemoveSharedMemory(const std::string& name) { ::shm_unlink(SystemName(name).c_str()); }

} // namespace tn6200::platform
