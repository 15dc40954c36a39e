#pragma once
// Ctrl-C (SIGINT), SIGTERM or SIGHUP while a job runs: the first asks the library to stop after the
// exchange in flight, so that the job ends through its own error path; a second ends the
// program at once. Afterwards the handset is put back where the job has a step for that.
#include "cli/cli_env.h"

#include <string>

namespace tn6200 {
class Context;
}

namespace tn6200::cli {

// Installs the handlers for its lifetime (the ones before it come back at its end).
class InterruptScope {
public:
    InterruptScope();
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

    // The operator asked to stop since the scope began.
    static bool Requested();
};

// What a job ends with on the handset: Reset when its last step resets the handset (then an
// interrupted job that left the handset offline has it reset), Leave when it leaves the
// handset as it is.
enum class JobEnd { Leave, Reset };

// After a job the operator stopped: lets the link exchange again, resets the handset when the
// job took it offline and ends with a reset, closes the port, and says in words where the
// handset stands ("the handset was taken offline and has been reset").
std::string PutHandsetBack(Context& lib, int portIndex, JobEnd end);

} // namespace tn6200::cli
