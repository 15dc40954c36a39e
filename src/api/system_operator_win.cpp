/*
 * Ignores the fallback and always returns the library's own Windows operator.
 */
#include "api/system_operator.h"

#include "ui/windows_operator.h"

namespace tn6200 {

platform::Operator* SystemOperator(platform::Operator*) { return &WindowsOperator(); }

} // namespace tn6200
