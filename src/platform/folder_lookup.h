#pragma once
// Finding an entry of a PC folder by name without regard to letter case: a carrier package
// copied from a PC whose file system ignores case may spell "brew_script" as "Brew_Script".
#include <string>

namespace tn6200::platform {

// The path of the subfolder of `folder` named `name` (an exact match first, else the first in
// name order that matches without regard to ASCII case); "" when there is none. Links are not
// taken: a folder found must be a real folder. An empty `folder` is the current one.
std::string FindSubfolderNoCase(const std::string& folder, const std::string& name);

} // namespace tn6200::platform
