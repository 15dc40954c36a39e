#pragma once
// The operator as the ui layer sees it: the message boxes every layer may show (the platform's
// Operator) and the library's own windows, each handed over as plain data. Backends: the
// terminal, a silent one and a recording one for tests.
#include "platform/operator.h"
#include "ui/progress_window.h"

#include <optional>
#include <string>
#include <vector>

namespace tn6200 {

// Buttons of the error window (the OK picture button is kIdOk).
inline constexpr int kErrorButtonSecond = 1021;
// Buttons of the success window.
inline constexpr int kSuccessButtonContinue = 1027;
inline constexpr int kSuccessButtonEnd = 1026;

// What the error window shows.
struct ErrorWindowView {
    std::string title;      // "Error Dialog - COM%d"
    std::string portText;   // control 2328, "COM%d"
    std::string numberText; // control 2327, the error number
    std::string message;    // control 1008, "Location : ...\r\n\r\nContents : ..."
    std::string report;     // what confirming writes into the error login file
    WindowPlacement placement;
    int beeps = 3;
};

// What the success window shows.
struct SuccessWindowView {
    std::string title;    // "Success Download - COM%d"
    std::string portText; // "COM%d"
    std::string result;   // the job's result text
    WindowPlacement placement;
    int beeps = 1;
};

// A file chosen in an open or save dialog.
struct FileDialogView {
    bool save = false;      // a save dialog (else open)
    std::string filter;     // "DAT Files (*.bak) | *.bak | All Files (*.*) | *.* ||"
    std::string defaultExt; // added to a saved name that has no extension
};

// A list of rows with tick boxes, confirmed with a button (the category choice of the file
// system copies).
struct ChecklistView {
    std::string title;                // "Select Reading Folder"
    std::string confirm;              // the confirm button's text: "READ", "WRITE"
    std::vector<std::string> columns; // "Folder Name", "Select"
    std::vector<std::string> rows;    // the row labels, in order
};

class OperatorUi : public platform::Operator {
public:
    // The checklist, modal: the indexes of the ticked rows when the operator confirmed (possibly
    // none), or nothing when the operator cancelled. Backends that cannot ask cancel.
    virtual std::optional<std::vector<int>> ChooseItems(const ChecklistView&) { return std::nullopt; }
    // The open or save dialog, modal: the chosen path, or nothing when the operator cancelled.
    // Backends that cannot ask cancel.
    virtual std::optional<std::string> ChooseFile(const FileDialogView&) { return std::nullopt; }
    // The progress window opened or changed: called at every change (the elapsed time changes
    // once a second while the job pumps messages). A backend that draws limits its redraws.
    virtual void ShowProgress(const ProgressWindow& window) = 0;
    // The progress window was destroyed.
    virtual void CloseProgress() = 0;
    // The error window, modal: the button that closed it (kIdOk, kErrorButtonSecond, or
    // platform::kIdCancel when it was closed without a button).
    virtual int ShowErrorWindow(const ErrorWindowView& view) = 0;
    // The success window, modal: kSuccessButtonContinue, kSuccessButtonEnd, or
    // platform::kIdCancel when it was closed without a button.
    virtual int ShowSuccessWindow(const SuccessWindowView& view) = 0;
};

// Draws nothing and never waits. Questions take the answer that changes nothing on the
// handset (Cancel, No, End); the error window is confirmed, which only writes the error login
// file on the PC and hands it to the error sender.
class SilentOperatorUi : public OperatorUi {
public:
    int MessageBox(std::string_view text, std::string_view caption, unsigned style) override
    {
        return platform::SilentOperator().MessageBox(text, caption, style);
    }
    void ShowProgress(const ProgressWindow&) override {}
    void CloseProgress() override {}
    int ShowErrorWindow(const ErrorWindowView&) override { return platform::kIdOk; }
    int ShowSuccessWindow(const SuccessWindowView&) override { return kSuccessButtonEnd; }
};

// The windows of a plain operator (one that only shows message boxes): its message boxes go to
// it, the windows are silent.
class PlainOperatorUi : public SilentOperatorUi {
public:
    explicit PlainOperatorUi(platform::Operator* op = nullptr) : op_(op) {}
    void Reset(platform::Operator* op) { op_ = op; }
    int MessageBox(std::string_view text, std::string_view caption, unsigned style) override
    {
        return op_ != nullptr ? op_->MessageBox(text, caption, style)
                              : SilentOperatorUi::MessageBox(text, caption, style);
    }

private:
    platform::Operator* op_;
};

} // namespace tn6200
