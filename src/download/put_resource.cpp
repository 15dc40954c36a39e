#include "download/dl_common.h"

namespace tn6200 {

// The library carries no resources yet: nothing is written.
int CDLCommon::PutResourceFile(int, std::string_view, const std::string&) { return -1; }

} // namespace tn6200
