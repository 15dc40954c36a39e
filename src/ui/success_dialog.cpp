/*
 * Builds and runs the success window for one job. PlaceSuccessWindow tiles the windows by port for
 * caller modes 0 and 1. CSuccessDialog copies the port and caller mode from its holder when it is
 * built, and passes a SuccessWindowView to the holder's operator UI. It then turns the button it
 * gets back into IDOK or IDCANCEL and m_bContinue.
 */
#include "ui/success_dialog.h"

#include "ui/common_process.h"

namespace tn6200 {

WindowPlacement PlaceSuccessWindow(int callerMode, int portIndex, int screenWidth, int screenHeight)
{
    WindowPlacement p;
    p.width = 315;
    p.height = 200;
    if (callerMode != 0 && callerMode != 1)
        return p;
    const int i = portIndex < 0 ? 0 : portIndex;
    const int edge = callerMode == 0 ? 10 : 1;
    p.width = callerMode == 0 ? 315 : 275;
    p.centred = false;
    p.topmost = true;
    // Port 5 in mode 0: column 5 % 4 = 1 and row 5 / 4 = 1, so left is 315 + 10 = 325 and top is
    // 200 + 10 = 210.
    p.left = (i % 4) * p.width + edge;
    p.top = (i / 4) * p.height + edge;
    if (screenWidth > 0)
        p.left %= screenWidth;
    if (screenHeight > 0)
        p.top %= screenHeight;
    return p;
}

CSuccessDialog::CSuccessDialog(CCommonProcess& holder, std::string resultText)
    : m_nPort(holder.PortIndex()), m_nCallerMode(holder.CallerMode()), m_strResult(std::move(resultText)),
      holder_(holder)
{
}

int CSuccessDialog::DoModal()
{
    m_bContinue = false;
    if (holder_.NoWindows())
        return platform::kIdCancel;
    SuccessWindowView view;
    // Port index 0 is shown as COM1.
    const std::string port = "COM" + std::to_string(m_nPort + 1);
    view.title = "Success Download - " + port;
    view.portText = port;
    view.result = m_strResult;
    view.placement = PlaceSuccessWindow(m_nCallerMode, m_nPort);
    switch (holder_.Ui().ShowSuccessWindow(view)) {
    case kSuccessButtonContinue:
        m_bContinue = true;
        return platform::kIdCancel;
    case kSuccessButtonEnd:
        return platform::kIdOk;
    default:
        return platform::kIdCancel;
    }
}

} // namespace tn6200
