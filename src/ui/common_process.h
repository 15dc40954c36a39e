#pragma once
// The one progress holder every job reports through: the progress window, its fields, range,
// steps and elapsed time, and the two job flags. With the no-window flag set every operation
// does nothing, except that closing still closes the COM port.
#include "api/shared_state.h"
#include "platform/environment.h"
#include "ui/progress_window.h"

#include <functional>
#include <string>

namespace tn6200 {

class CCommonProcess {
public:
    CCommonProcess(platform::Environment& env, SharedState& shared);

    // Wiring done by the library's context: how to close the COM port, and where the caller
    // mode and port index of the current job come from.
    void SetPortCloser(std::function<void()> close) { closePort_ = std::move(close); }
    void SetCallerSource(std::function<int()> callerMode, std::function<int()> portIndex)
    {
        callerMode_ = std::move(callerMode);
        portIndex_ = std::move(portIndex);
    }

    void OpenProgress();
    void CloseProgress();
    void SetRange(int count);
    void Step();
    void SetText(int controlId, const std::string& text);
    void ShowSizeFields(bool on);
    void UpdateElapsed();

    // Set by the download flows during a job, cleared after an error window.
    bool m_bJobFlag1 = false;
    bool m_bJobFlag2 = false;

    const ProgressWindow& Window() const { return window_; }
    bool Active() const { return window_.open && !shared_.noProgress; }

private:
    platform::Environment& env_;
    SharedState& shared_;
    ProgressWindow window_;
    std::function<void()> closePort_;
    std::function<int()> callerMode_;
    std::function<int()> portIndex_;
};

} // namespace tn6200
