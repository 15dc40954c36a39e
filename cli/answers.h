#pragma once
// The questions of a command-line run and who answered them: the operator at the prompt, --yes
// (the answer that lets the job go on), or nobody (no terminal to ask: the answer that changes
// nothing on the handset). Every answer that was not the operator's own is kept, and the
// command's outcome lists it.
#include "ui/operator_ui.h"

#include <string>
#include <vector>

namespace tn6200::cli {

struct TakenAnswer {
    std::string question; // the question's text, on one line
    std::string answer;   // "Yes", "No", "OK", "Cancel"
    std::string by;       // "--yes" or "nobody to ask"
};

class AnsweringOperator : public OperatorUi {
public:
    // inner shows everything; canAsk: whether inner asks someone; yes: --yes was given.
    AnsweringOperator(OperatorUi& inner, bool canAsk, bool yes) : inner_(inner), canAsk_(canAsk), yes_(yes) {}

    int MessageBox(std::string_view text, std::string_view caption, unsigned style) override;
    std::optional<std::vector<int>> ChooseItems(const ChecklistView& view) override;
    std::optional<std::string> ChooseFile(const FileDialogView& view) override;
    void ShowProgress(const ProgressWindow& window) override { inner_.ShowProgress(window); }
    void CloseProgress() override { inner_.CloseProgress(); }
    int ShowErrorWindow(const ErrorWindowView& view) override { return inner_.ShowErrorWindow(view); }
    int ShowSuccessWindow(const SuccessWindowView& view) override { return inner_.ShowSuccessWindow(view); }

private:
    OperatorUi& inner_;
    bool canAsk_;
    bool yes_;
};

// The answers this run took without the operator, in order.
const std::vector<TakenAnswer>& TakenAnswers();
void NoteTakenAnswer(TakenAnswer answer);

} // namespace tn6200::cli
