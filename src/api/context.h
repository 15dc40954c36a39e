#pragma once
// One instance of the library: the platform services it runs on and every process-wide object
// of the jobs. The loaded library builds one on the default services; tests build their own
// on a virtual clock, in-memory ports and a recording operator.
#include "api/shared_state.h"
#include "efs/efs_basic.h"
#include "efs/efs_download.h"
#include "nv/script_parser.h"
#include "phone/diag_link.h"
#include "phone/packet_process.h"
#include "platform/environment.h"
#include "ui/common_process.h"

namespace tn6200 {

class Context {
public:
    explicit Context(platform::Environment& env);
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    platform::Environment& env;
    SharedState shared;
    CCommonProcess progress;
    CScriptParser script;
    CDiagLink link;
    CPacketProcess packets;
    CEfsBasicFunction efs;
    CEfsDownload efsDownload;
};

// The loaded library's own instance, on the process's default services.
Context& LibraryContext();

} // namespace tn6200
