#include "api/context.h"

namespace tn6200 {

Context::Context(platform::Environment& e) : env(e), progress(e, shared) {}

Context& LibraryContext()
{
    static Context ctx(platform::DefaultEnvironment());
    return ctx;
}

} // namespace tn6200
