#pragma once
// The error window: the job's COM port, its error number and the message text, tied to the
// port; confirming writes the error login file with the error report and starts the host's
// error sender with it.
#include "ui/progress_window.h"

#include <string>

namespace tn6200 {

class CCommonProcess;

// Tiled for caller modes 0 (315 x 200) and 1 (275 x 200): port index 0 to 9 by column i mod 3
// and row i div 3 (higher indexes wrap around the ten places); wrapped to the screen; centred
// for other modes.
WindowPlacement PlaceErrorWindow(int callerMode, int portIndex, int screenWidth = kScreenWidth,
                                 int screenHeight = kScreenHeight);

class CErrorDialog {
public:
    // Takes the port index and caller mode of the current job from the progress holder.
    CErrorDialog(CCommonProcess& holder, int errorNumber);

    // Fills the message text and builds the report text.
    void GetErrorText();
    // Shows the window until the operator closes it; the button that closed it. OK writes the
    // error login file and starts the error sender.
    int DoModal();

    int m_nPort;
    int m_nCallerMode;
    int m_nErrorNumber;
    std::string m_strMessage;
    std::string m_strReport;

private:
    CCommonProcess& holder_;
};

} // namespace tn6200
