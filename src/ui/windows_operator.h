#pragma once
// The operator's windows on Windows (windows_operator_win.cpp, built into TN6200.dll only): the
// progress window as a dialog of its own (title, status, detail, sizes, a progress bar and the
// elapsed time), the error window (port, number, message, OK and Close) and the success window
// (port, result, Continue and End) as modal windows of their own, each placed where the job puts
// it, and the message boxes as Windows message boxes. Without a desktop (no window can be made)
// it shows nothing and answers as the silent operator does.
#include "ui/operator_ui.h"

namespace tn6200 {

// The process's one Windows operator.
OperatorUi& WindowsOperator();

} // namespace tn6200
