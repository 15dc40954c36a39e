#include "platform/profile.h"

#include <cstdlib>

namespace tn6200::platform {

std::string ConfigHome()
{
    if (const char* home = std::getenv("TN6200_HOME"); home != nullptr && *home != '\0')
        return home;
    const char* user = std::getenv("HOME");
    return std::string(user != nullptr ? user : ".") + "/.config/tn6200";
}

} // namespace tn6200::platform
