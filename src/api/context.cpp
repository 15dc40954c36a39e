#include "api/context.h"

#include "download/host_settings.h"
#include "tn6200/dadared.h"

namespace tn6200 {

Context::Context(platform::Environment& e) : env(e), progress(e, shared), script(e, shared, progress)
{
    ApplyHostSettings(LoadHostSettings(HostSettingsPath()), shared);
    // The error login file. Until the link object is part of the context a transport of its own
    // writes it, so the file holds no received frames; the link's transport takes over here.
    progress.hooks.writeLoginFile = [this](const std::string& text, int port) {
        DADAred transport(&env);
        return transport.MakeErrorLoginFile(text, port) == 1;
    };
}

Context& LibraryContext()
{
    static Context ctx(platform::DefaultEnvironment());
    return ctx;
}

} // namespace tn6200
