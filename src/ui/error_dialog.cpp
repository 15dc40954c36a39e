/*
 * Lays out and runs the error window. The dialog takes the job's port and caller mode from the
 * progress holder. It builds its message and report from the holder's hooks and shared state, then
 * hands a view to the holder's ui. On OK it asks the holder to send the report.
 */
#include "ui/error_dialog.h"

#include "build_version.h"
#include "ui/common_process.h"
#include "ui/error_texts.h"

#include <functional>

namespace tn6200 {

WindowPlacement PlaceErrorWindow(int callerMode, int portIndex, int screenWidth, int screenHeight)
{
    WindowPlacement p;
    p.width = 315;
    p.height = 200;
    if (callerMode != 0 && callerMode != 1)
        return p;
    if (callerMode == 1)
        p.width = 275;
    // Example: mode 0 with port index 4 gives column 1 and row 1, so left 315 and top 200; index
    // 13 wraps to 3, which is column 0 and row 1, so left 1 and top 200.
    const int i = portIndex < 0 ? 0 : portIndex % 10;
    const int column = i % 3;
    const int row = i / 3;
    p.centred = false;
    p.topmost = true;
    p.left = column == 0 ? 1 : column * p.width;
    p.top = row == 0 ? 1 : row * 200;
    // The modulo keeps the corner on a screen of that size; a zero or negative size leaves it
    // unwrapped.
    if (screenWidth > 0)
        p.left %= screenWidth;
    if (screenHeight > 0)
        p.top %= screenHeight;
    return p;
}

CErrorDialog::CErrorDialog(CCommonProcess& holder, int errorNumber)
    : m_nPort(holder.PortIndex()), m_nCallerMode(holder.CallerMode()), m_nErrorNumber(errorNumber), holder_(holder)
{
}

void CErrorDialog::GetErrorText()
{
    const auto& hooks = holder_.hooks;
    // An unset hook gives an empty string instead of a call.
    auto text = [](const std::function<std::string()>& f) { return f ? f() : std::string(); };
    ErrorTextSources sources;
    sources.scriptErrors = &holder_.Shared().scriptErrors;
    sources.failedLines = &holder_.Shared().failedLines;
    sources.lastFailingFile = text(hooks.lastFailingFile);
    sources.lineCause = text(hooks.lineCause);
    m_strMessage = MessageText(m_nErrorNumber, sources);

    ErrorReportFiles files;
    files.imagePath = text(hooks.imagePath);
    files.prlPath = text(hooks.prlPath);
    files.scriptPath = text(hooks.scriptPath);
    m_strReport = ErrorReport(m_nErrorNumber, m_strMessage, files, holder_.Shared().softwareVersion,
                              TN6200_LIBRARY_VERSION);
}

int CErrorDialog::DoModal()
{
    GetErrorText();
    ErrorWindowView view;
    const std::string port = "COM" + std::to_string(m_nPort + 1);
    view.title = "Error Dialog - " + port;
    view.portText = port;
    view.numberText = std::to_string(m_nErrorNumber);
    view.message = m_strMessage;
    view.report = m_strReport;
    view.placement = PlaceErrorWindow(m_nCallerMode, m_nPort);
    // Only OK sends the report; any other button just closes the window.
    const int button = holder_.Ui().ShowErrorWindow(view);
    if (button == platform::kIdOk)
        holder_.SendErrorReport(m_strReport, m_nPort);
    return button;
}

} // namespace tn6200
