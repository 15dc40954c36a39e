#pragma once
// The success window: the job's COM port and result text, and the operator's choice whether to
// go on with the next handset on the same port (m_bContinue).
#include "ui/progress_window.h"

#include <string>

namespace tn6200 {

class CCommonProcess;

// Tiled for caller mode 0 (315 x 200, from (10, 10)) and 1 (275 x 200, from (1, 1)), four to a
// row and wrapped to the screen; centred for other modes.
WindowPlacement PlaceSuccessWindow(int callerMode, int portIndex, int screenWidth = kScreenWidth,
                                   int screenHeight = kScreenHeight);

class CSuccessDialog {
public:
    // Takes the port index and caller mode of the current job from the progress holder.
    CSuccessDialog(CCommonProcess& holder, std::string resultText);

    // Shows the window until the operator closes it. The continue button sets m_bContinue and
    // closes the window as cancelled (IDCANCEL); the end button clears it and confirms (IDOK);
    // closing the window otherwise clears it (IDCANCEL). Without windows nothing is shown and
    // the answer is to end.
    int DoModal();

    bool m_bContinue = false;
    int m_nPort;
    int m_nCallerMode;
    std::string m_strResult;

private:
    CCommonProcess& holder_;
};

} // namespace tn6200
