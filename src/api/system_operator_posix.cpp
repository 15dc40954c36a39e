/*
 * Returns the caller's fallback operator as given, unchanged.
 */
#include "api/system_operator.h"

namespace tn6200 {

platform::Operator* SystemOperator(platform::Operator* fallback) { return fallback; }

} // namespace tn6200
