#pragma once
// Random bytes from the system's generator (random_posix.cpp, random_win.cpp), for secrets such
// as the token of a page served on the loopback address.
#include <cstddef>

namespace tn6200::platform {

// Fills out with n random bytes; false when the system's generator gave fewer.
bool RandomBytes(unsigned char* out, std::size_t n);

} // namespace tn6200::platform
