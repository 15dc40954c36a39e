#pragma once
// The operator a loaded library shows its windows to when the host gave none: on Windows the
// library's own windows (system_operator_win.cpp), elsewhere the one the platform's default
// services hold (system_operator_posix.cpp).
#include "platform/operator.h"

namespace tn6200 {

platform::Operator* SystemOperator(platform::Operator* fallback);

} // namespace tn6200
