#pragma once
// The library's platform services for a benchmark against a handset on a pseudo-terminal: a real
// (or scaled) clock, an in-memory profile, the handset's line as COM1, no operator.
#include "platform/clock.h"
#include "platform/debug_sink.h"
#include "platform/environment.h"
#include "platform/operator.h"
#include "platform/port_list.h"
#include "platform/profile.h"
#include "platform/serial_port_posix.h"

#include <filesystem>
#include <memory>
#include <string>

namespace tn6200::bench {

struct PtyPlatform {
    std::unique_ptr<platform::Clock> clock;
    platform::ProfileStore profile;
    platform::StderrDebugSink debug;
    platform::PosixSerialOpener ports{&profile};
    platform::SilentOperator op;
    platform::SystemPortLister lister;
    platform::Environment env;

    explicit PtyPlatform(const std::string& device, double scale = 1.0)
    {
        if (scale == 1.0)
            clock = std::make_unique<platform::RealClock>();
        else
            clock = std::make_unique<platform::ScaledClock>(scale);
        ports.MapPort(0, device);
        env.clock = clock.get();
        env.profile = &profile;
        env.debug = &debug;
        env.serial = &ports;
        env.op = &op;
        env.portLister = &lister;
        env.modulePath = (std::filesystem::temp_directory_path() / "TN6200.so").string();
    }
};

} // namespace tn6200::bench
