// What both systems' named objects share: the word a shared block holds.
#include "platform/named_objects.h"

#include <cstring>

namespace tn6200::platform {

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

} // namespace tn6200::platform
