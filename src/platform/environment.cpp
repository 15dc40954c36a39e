#include "platform/environment.h"

#include "platform/paths.h"

#include <cstdlib>
#include <memory>

namespace tn6200::platform {

double TimeScaleFromEnv()
{
    const char* v = std::getenv("TN6200_TIME_SCALE");
    if (v == nullptr || *v == '\0')
        return 1.0;
    char* end = nullptr;
    double s = std::strtod(v, &end);
    return (end != v && s > 0) ? s : 1.0;
}

Environment& DefaultEnvironment()
{
    // Built once, on first use, and kept for the life of the process.
    static Environment* env = [] {
        static std::unique_ptr<Clock> clock;
        const double scale = TimeScaleFromEnv();
        if (scale != 1.0)
            clock = std::make_unique<ScaledClock>(scale);
        else
            clock = std::make_unique<RealClock>();
        static ProfileStore profile(DefaultProfilePath());
        static StderrDebugSink debug;
        static std::unique_ptr<SerialOpener> serial = MakeSystemSerialOpener(&profile);
        static SilentOperator op;
        static SystemPortLister portLister;
        static Environment e;
        e.clock = clock.get();
        e.profile = &profile;
        e.debug = &debug;
        e.serial = serial.get();
        e.op = &op;
        e.portLister = &portLister;
        e.modulePath = ThisModulePath();
        return &e;
    }();
    return *env;
}

} // namespace tn6200::platform
