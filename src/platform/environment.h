#pragma once
// The platform services one instance of the library runs on: its clock, settings store, debug
// channel, serial ports, operator and module path. The library wires a default set at load;
// tests wire a virtual clock, in-memory ports and a recording operator.
#include "platform/clock.h"
#include "platform/debug_sink.h"
#include "platform/operator.h"
#include "platform/port_list.h"
#include "platform/profile.h"
#include "platform/serial_port.h"

#include <functional>
#include <string>

namespace tn6200::platform {

struct Environment {
    Clock* clock = nullptr;
    ProfileStore* profile = nullptr;
    DebugSink* debug = nullptr;
    SerialOpener* serial = nullptr;
    Operator* op = nullptr;
    // The system's list of serial ports (port discovery).
    PortLister* portLister = nullptr;
    // Served by the transport's message pump: the progress window's timers run here.
    std::function<void()> pump;
    // The library's own file path (its folder is the working folder of the jobs).
    std::string modulePath;
    // Which NV items hold secrets (the NV layer's table, wired by the library's context): the
    // error login file masks their values. Empty: only the service code is masked.
    std::function<bool(int item)> secretNvItem;
};

// The process's default services: real clock (scaled by TN6200_TIME_SCALE when set), the
// profile under the configuration folder, the debug channel on stderr, the termios ports
// resolved through the profile's port map, a silent operator, the system's port list.
Environment& DefaultEnvironment();

// The time scale from TN6200_TIME_SCALE, or 1.
double TimeScaleFromEnv();

} // namespace tn6200::platform
