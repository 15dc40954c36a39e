// The NV editor on Windows: the page server is built on POSIX sockets and left out of this build,
// so the editor says so and closes as a dialog that could not open.
#include "editor/nv_edit_web.h"

namespace tn6200::nvedit {

DialogEnd RunEditorPage(CNVedit&, platform::Environment& env, const PageOptions&)
{
    if (env.op != nullptr)
        env.op->MessageBox("The NV editor's page is not part of this Windows build of the library.", "NV Edit",
                           platform::kMbOk);
    return DialogEnd::Closed;
}

} // namespace tn6200::nvedit
