#pragma once
// The PC files the file-system copies read (platform/pc_file.h), under the names this layer uses.
#include "platform/pc_file.h"

namespace tn6200::efs {

using platform::OpenPcFile;
using platform::OpenPcFileBelow;
using platform::PcFile;
using platform::PcFileState;
using platform::PcFileStateBelow;

} // namespace tn6200::efs
