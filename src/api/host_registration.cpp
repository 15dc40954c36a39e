#include "api/host_registration.h"

#include "api/context.h"

namespace tn6200 {

int RegisterHost(Context& ctx, HostRegistration registration)
{
    if (registration.hostMode == 0)
        return 1;
    if (registration.modulePathText.size() > HostRegistration::kModulePathChars)
        registration.modulePathText.resize(HostRegistration::kModulePathChars);
    registration.scriptOptionFlag = (registration.optionWord & HostRegistration::kScriptOptionBit) != 0;
    // The module path decides the working folder and where the error login file goes; an empty
    // text keeps the library's own path.
    if (!registration.modulePathText.empty())
        ctx.env.modulePath = registration.modulePathText;
    ctx.shared.host = std::move(registration);
    return 1;
}

} // namespace tn6200
