/*
 * Holds the progress window as plain data and pushes the whole window to the operator ui after
 * each change. It also hooks itself into the environment's message pump so the elapsed time keeps
 * moving. Each mutator returns early unless the window is open and windows are allowed, then calls
 * Changed. On an error, the window and port are closed and the NV backup is saved when needed. The
 * error dialog then runs, and on OK the login file is written and the sender started.
 */
#include "ui/common_process.h"

#include "platform/process.h"
#include "ui/error_dialog.h"
#include "ui/error_sender.h"

#include <cstdio>
#include <limits>

namespace tn6200 {

CCommonProcess::CCommonProcess(platform::Environment& env, SharedState& shared)
    : env_(env), shared_(shared), previousPump_(env.pump)
{
    // The wrapper runs the earlier pump first, then this timer; the destructor restores the
    // earlier pump, so with two holders the later one should be destroyed first or its pump is
    // lost.
    env_.pump = [this] {
        if (previousPump_)
            previousPump_();
        Pump();
    };
}

CCommonProcess::~CCommonProcess() { env_.pump = std::move(previousPump_); }

OperatorUi& CCommonProcess::Ui()
{
    // A non-ui operator is wrapped in plainUi_, re-pointed at env_.op on each call.
    if (auto* ui = dynamic_cast<OperatorUi*>(env_.op))
        return *ui;
    plainUi_.Reset(env_.op);
    return plainUi_;
}

void CCommonProcess::OpenProgress()
{
    // Opening an already open window does nothing, so its start time and fields stay as they were.
    if (shared_.noProgress || window_.open)
        return;
    const int mode = CallerMode();
    const int port = PortIndex();
    window_ = ProgressWindow{};
    window_.open = true;
    char title[48];
    // The port index is zero-based: index 3 gives "COM4 : Download ...".
    std::snprintf(title, sizeof title, "COM%d : Download ...", port + 1);
    window_.title = title;
    window_.placement = PlaceProgressWindow(mode, port);
    window_.fields[kFieldDetail] = std::string(1, ' ');
    window_.fields[kFieldStatus] = std::string("Connecting...");
    // The start time and the timer's last tick share one reading, so the first elapsed update
    // comes kElapsedTimerMs after opening.
    window_.startMs = window_.nowMs = env_.clock->NowMs();
    lastTimerMs_ = window_.startMs;
    Changed();
}

void CCommonProcess::CloseProgress()
{
    // The port closes even with windows off or no window open; only the ui close needs an open
    // window.
    if (closePort_)
        closePort_();
    if (!window_.open)
        return;
    window_.open = false;
    Ui().CloseProgress();
}

void CCommonProcess::SetRange(int count)
{
    if (!Active())
        return;
    window_.lower = 0;
    window_.upper = count;
    window_.position = 0;
    Changed();
}

void CCommonProcess::Step()
{
    if (!Active())
        return;
    // Saturates at the int maximum instead of overflowing; the position is not held to upper.
    if (window_.position < std::numeric_limits<int>::max())
        ++window_.position;
    Changed();
}

void CCommonProcess::SetText(int controlId, const std::string& text)
{
    if (!Active())
        return;
    auto& field = window_.fields[controlId];
    // An unchanged text sends no update to the ui.
    if (field == text)
        return;
    field = text;
    Changed();
}

void CCommonProcess::SetTitle(const std::string& title)
{
    if (!Active() || window_.title == title)
        return;
    window_.title = title;
    Changed();
}

void CCommonProcess::ShowSizeFields(bool on)
{
    if (!Active())
        return;
    window_.sizeFields = on;
    if (on) {
        window_.fields[kFieldSlash] = std::string(1, '/');
    } else {
        // Hiding also empties the done and total values, so they don't linger if the fields are
        // shown again.
        window_.fields[kFieldSlash].clear();
        window_.fields[kFieldDone].clear();
        window_.fields[kFieldTotal].clear();
    }
    Changed();
}

void CCommonProcess::UpdateElapsed()
{
    if (!Active())
        return;
    window_.nowMs = env_.clock->NowMs();
    std::string text = ElapsedText(window_.nowMs - window_.startMs);
    // Only a change in the shown text is pushed, so a tick that leaves the text the same redraws
    // nothing.
    if (text == window_.Field(kFieldElapsed))
        return;
    window_.fields[kFieldElapsed] = std::move(text);
    Changed();
}

void CCommonProcess::Pump()
{
    if (!Active())
        return;
    const std::uint64_t now = env_.clock->NowMs();
    // With a clock that never goes back, this gives at most one elapsed update per
    // kElapsedTimerMs, however often the pump runs.
    if (now - lastTimerMs_ >= kElapsedTimerMs) {
        lastTimerMs_ = now;
        UpdateElapsed();
    }
}

void CCommonProcess::Changed()
{
    if (Active())
        Ui().ShowProgress(window_);
}

void CCommonProcess::ShowErrorDialog(int errorNumber)
{
    if (shared_.noProgress)
        return;
    m_nErrorNumber = errorNumber;
    // Closing first also closes the COM port, before the backup is saved and the modal window
    // waits on the operator.
    CloseProgress();
    // The NV values read before the flash was rewritten exist only in memory: keep them in
    // their file before anything waits on the operator.
    if (m_bJobFlag1 && hooks.saveNvBackup)
        hooks.saveNvBackup();
    CErrorDialog dialog(*this, errorNumber);
    dialog.DoModal();
    // The flags are cleared only after the window closes.
    ClearJobFlags();
}

void CCommonProcess::SendErrorReport(const std::string& report, int portIndex)
{
    auto debug = [this](const std::string& line) {
        if (env_.debug != nullptr)
            env_.debug->Output(line);
    };
    // Without a fresh login file the sender would pass on an earlier failure's file as this one.
    const std::string loginFile = hooks.writeLoginFile ? hooks.writeLoginFile(report, portIndex) : std::string();
    if (loginFile.empty()) {
        debug("error login file not written; the error sender is not started");
        return;
    }
    const auto cmd = ErrorSenderFor(env_.profile, loginFile);
    if (cmd.argv.empty()) {
        debug("no error sender configured");
        return;
    }
    std::string error;
    if (platform::StartProcess(cmd.argv, error))
        return;
    debug("error sender not started: " + error);
    // The operator hears of a failed start only once per holder, and only when the sender was
    // configured; every failure still goes to the debug channel.
    if (cmd.configured && !senderFailureTold_) {
        senderFailureTold_ = true;
        Ui().MessageBox("can't start the error sender (" + error + ")", "TN6200", platform::kMbOk);
    }
}

} // namespace tn6200
