#include "platform/debug_sink.h"

#include <cstdio>
#include <cstdlib>

namespace tn6200::platform {

StderrDebugSink::StderrDebugSink()
{
    const char* v = std::getenv("TN6200_DEBUG");
    enabled_ = v != nullptr && *v != '\0' && std::string_view(v) != "0";
}

void StderrDebugSink::Output(std::string_view line)
{
    if (!enabled_)
        return;
    std::fprintf(stderr, "[debug] %.*s\n", static_cast<int>(line.size()), line.data());
}

} // namespace tn6200::platform
