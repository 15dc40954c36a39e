#include "api/context.h"

#include "download/host_settings.h"
#include "tn6200/dadared.h"

namespace tn6200 {

Context::Context(platform::Environment& e)
    : env(e), progress(e, shared), script(e, shared, progress), link(e, shared, progress),
      packets(link, progress), efs(link, progress), efsDownload(efs, link, packets, progress)
{
    ApplyHostSettings(LoadHostSettings(HostSettingsPath()), shared);
    link.SetCommands(&packets);
    progress.SetPortCloser([this] { link.ClosePort(); });
    progress.SetCallerSource([this] { return static_cast<int>(link.m_nCallerMode); },
                             [this] { return link.m_nComIndex; });
    // The error login file carries the frames the link's transport received last.
    progress.hooks.writeLoginFile = [this](const std::string& text, int port) {
        return link.m_Comm.MakeErrorLoginFile(text, port) == 1;
    };
    progress.hooks.lastFailingFile = [this] { return efsDownload.m_strLastFailFile; };
}

Context& LibraryContext()
{
    static Context ctx(platform::DefaultEnvironment());
    return ctx;
}

} // namespace tn6200
