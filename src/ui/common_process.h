#pragma once
// The one progress holder every job reports through: the progress window, its fields, range,
// steps and elapsed time, the two job flags, and the error window. With the no-window flag set
// every operation does nothing, except that closing still closes the COM port.
//
// The window is kept as data; the environment's operator is told of every change when it is a
// ui backend (terminal, recording; the terminal holds its redraws to ten a second), while a
// plain operator only gets message boxes. The window's one-second timer runs from the
// transport's message pump, so the elapsed time moves during long waits.
#include "state/shared_state.h"
#include "platform/environment.h"
#include "ui/operator_ui.h"
#include "ui/progress_window.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tn6200 {

// What the error window needs from the layers below and beside the ui; the library's context
// sets each as the owning layer is there. An unset hook gives an empty text (or does nothing).
struct ErrorWindowHooks {
    // Writes the error login file of a port with the given text (the transport's
    // MakeErrorLoginFile); the file's path, or "" when none was written.
    std::function<std::string(const std::string& text, int portIndex)> writeLoginFile;
    // The file whose EFS read or write failed last (detail codes 25 to 28).
    std::function<std::string()> lastFailingFile;
    // What happened to the line during the job ("handset disconnected (...)"), or empty.
    std::function<std::string()> lineCause;
    // The job's files that the report names by location.
    std::function<std::string()> imagePath;
    std::function<std::string()> prlPath;
    std::function<std::string()> scriptPath;
    // Saves the NV backup held in memory to its file (an error window while the first job
    // flag is set: the handset's flash was being rewritten).
    std::function<void()> saveNvBackup;
};

class CCommonProcess {
public:
    // The period of the window's elapsed-time timer.
    static constexpr std::uint64_t kElapsedTimerMs = 1000;

    // Serves the environment's message pump for as long as it lives.
    CCommonProcess(platform::Environment& env, SharedState& shared);
    ~CCommonProcess();
    CCommonProcess(const CCommonProcess&) = delete;
    CCommonProcess& operator=(const CCommonProcess&) = delete;

    // Wiring done by the library's context: how to close the COM port, and where the caller
    // mode and port index of the current job come from.
    void SetPortCloser(std::function<void()> close) { closePort_ = std::move(close); }
    void SetCallerSource(std::function<int()> callerMode, std::function<int()> portIndex)
    {
        callerMode_ = std::move(callerMode);
        portIndex_ = std::move(portIndex);
    }
    ErrorWindowHooks hooks;

    void OpenProgress();
    void CloseProgress();
    void SetRange(int count);
    void Step();
    void SetText(int controlId, const std::string& text);
    // The window's title (OpenProgress sets "COM<n> : Download ...").
    void SetTitle(const std::string& title);
    void ShowSizeFields(bool on);
    void UpdateElapsed();
    // The error window for a job's final error number (nothing without windows): closes the
    // progress window and the port, saves the NV backup when the first job flag is set, shows
    // the window, and clears the job flags.
    void ShowErrorDialog(int errorNumber);

    // The window's timer, run by the transport's message pump: the elapsed time once a second.
    void Pump();

    // Set by the download flows during a job: the first once the flash is being rewritten, the
    // second once the image is written. Cleared after an error window, and by ClearJobFlags for
    // a job to call when it starts, so that an earlier job's flag never saves a stale backup.
    bool m_bJobFlag1 = false;
    bool m_bJobFlag2 = false;
    void ClearJobFlags() { m_bJobFlag1 = m_bJobFlag2 = false; }
    // The number the last error window showed.
    int m_nErrorNumber = 0;

    const ProgressWindow& Window() const { return window_; }
    bool Active() const { return window_.open && !shared_.noProgress; }
    bool NoWindows() const { return shared_.noProgress; }

    // For the library's own windows.
    int CallerMode() const { return callerMode_ ? callerMode_() : 2; }
    int PortIndex() const { return portIndex_ ? portIndex_() : 0; }
    OperatorUi& Ui();
    platform::Environment& Env() { return env_; }
    SharedState& Shared() { return shared_; }
    // Writes the error login file and starts the error sender with it; the first failure to
    // start a configured sender is told to the operator, later ones only to the debug channel.
    void SendErrorReport(const std::string& report, int portIndex);

private:
    void Changed();

    platform::Environment& env_;
    SharedState& shared_;
    ProgressWindow window_;
    std::function<void()> closePort_;
    std::function<int()> callerMode_;
    std::function<int()> portIndex_;
    std::function<void()> previousPump_;
    PlainOperatorUi plainUi_;
    std::uint64_t lastTimerMs_ = 0;
    bool senderFailureTold_ = false;
};

} // namespace tn6200
