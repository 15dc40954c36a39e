#pragma once
// Registering a host application with a library instance (fnPassPara_Interface).
#include "state/host_registration.h"

namespace tn6200 {

class Context;

// fnPassPara_Interface on a library instance: with a non-zero host mode the registration is
// kept (the module path text cut to the module path buffer, and taken as the library's module
// path when it is not empty); with host mode 0 nothing changes. Returns 1.
int RegisterHost(Context& ctx, HostRegistration registration);

} // namespace tn6200
