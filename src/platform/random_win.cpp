/*
 * Fills the buffer through BCryptGenRandom with the system's preferred generator, one call per
 * chunk.
 */
#include "platform/random.h"

#include <windows.h>
#include <bcrypt.h>

namespace tn6200::platform {

bool RandomBytes(unsigned char* out, std::size_t n)
{
    while (n > 0) {
        // Each call takes at most 0x10000 bytes, so the count always fits a ULONG; n = 150000 goes
        // as 65536, 65536, 18928.
        const ULONG chunk = n > 0x10000 ? 0x10000 : static_cast<ULONG>(n);
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return false;
        out += chunk;
        n -= chunk;
    }
    return true;
}

} // namespace tn6200::platform
