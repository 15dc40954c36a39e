#pragma once
// The operator's windows on Windows (windows_operator_win.cpp, built into TN6200.dll only): the
// progress window as a dialog of its own (title, status, detail, sizes, a progress bar and the
// elapsed time, placed where the job puts it), the error and success windows and the message
// boxes as Windows message boxes. Without a desktop (no window can be made) it shows nothing and
// answers as the silent operator does.
#include "ui/operator_ui.h"

namespace tn6200 {

// The process's one Windows operator.
OperatorUi& WindowsOperator();

} // namespace tn6200
