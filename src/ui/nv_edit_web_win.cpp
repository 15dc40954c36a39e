// The NV editor on Windows: this build has no page server (Debian's page-server library is
// built for Linux only), so the editor says so and closes as a dialog that could not open.
#include "ui/nv_edit_web.h"

namespace tn6200::nvedit {

DialogEnd RunEditorPage(CNVedit&, platform::Environment& env, const PageOptions&)
{
    if (env.op != nullptr)
        env.op->MessageBox("The NV editor's page is not part of this Windows build of the library.", "NV Edit",
                           platform::kMbOk);
    return DialogEnd::Closed;
}

} // namespace tn6200::nvedit
