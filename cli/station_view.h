// The station's picture of its ports: what each port's job process reported last, and the live
// view drawn from it (a line per port), kept apart from the processes so it can be tested alone.
#pragma once
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace tn6200::cli {

struct StationPort {
    enum class State { Starting, Running, WaitingForHandset, Finished };

    std::string port;   // as given on the command line
    std::string device; // the device path it names
    State state = State::Starting;
    std::string status; // the job's status text, or the station's own words
    std::string phase;  // the job's progress title
    int percent = -1;   // -1: no progress shown
    std::chrono::steady_clock::time_point started{};
    std::chrono::steady_clock::time_point ended{};
    int done = 0;   // handsets whose job said 1
    int failed = 0; // handsets whose job did not
    int lastResult = -1;
    std::string lastTexts; // location and contents of the last failure
    std::string esn;       // the last handset's ESN, as its job read it
};

// Reads one record line of a job process (the record operator's format) into the port:
// progress and messages change its status; other lines are left alone (false).
bool ApplyJobRecord(StationPort& port, std::string_view line);

// One line of the live view for a port: port, state or status, percentage, elapsed time and,
// once its job ended, the result with its texts. At most width characters (0: no limit).
std::string StationLine(const StationPort& port, std::chrono::steady_clock::time_point now, int width = 0);

// "mm:ss" of a duration.
std::string StationElapsed(std::chrono::steady_clock::duration d);

} // namespace tn6200::cli
