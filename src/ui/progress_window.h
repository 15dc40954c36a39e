#pragma once
// The progress window as data: what the operator sees while a job runs. The operator
// interface draws it; tests read it.
#include <cstdint>
#include <map>
#include <string>

namespace tn6200 {

// Controls of the progress window.
enum ProgressField : int {
    kFieldDetail = 1001,   // file name or path being transferred
    kFieldTotal = 1003,    // total size
    kFieldDone = 1004,     // size done
    kFieldStatus = 1005,   // status line
    kFieldElapsed = 1006,  // elapsed time
    kFieldSlash = 1016,    // "/" while the size fields are in use
};

// The screen the tiled windows wrap around (the terminal has none of its own).
inline constexpr int kScreenWidth = 1920;
inline constexpr int kScreenHeight = 1080;

struct WindowPlacement {
    bool centred = true;
    int left = 0;
    int top = 0;
    int width = 215;
    int height = 165;
    bool topmost = false;
};

struct ProgressWindow {
    bool open = false;
    std::string title;
    WindowPlacement placement;
    std::map<int, std::string> fields;
    int lower = 0;
    int upper = 100;
    int position = 0;
    bool sizeFields = false;
    std::uint64_t startMs = 0;
    std::uint64_t nowMs = 0;

    const std::string& Field(int id) const;
    // (position - lower) / (upper - lower) x 100, truncated and capped at 100.
    int Percent() const;
};

// "%02d:%02d:%02.0f Sec": hours, minutes and the seconds left over, from milliseconds.
std::string ElapsedText(std::uint64_t ms);
// Tiled by port for caller modes 0 and 1 (port index less 40 above 39, four windows a row),
// centred otherwise.
WindowPlacement PlaceProgressWindow(int callerMode, int portIndex);

} // namespace tn6200
