#pragma once
// An operator for tests: records every call in order and answers from a script.
#include "ui/operator_ui.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tn6200 {

class RecordingOperator : public OperatorUi {
public:
    enum class Kind { MessageBox, Progress, ProgressClosed, ErrorWindow, SuccessWindow, FileDialog, Checklist };
    struct Call {
        Kind kind;
        std::string text;    // message box text; the file dialog's chosen path
        std::string caption; // message box caption; the file dialog's filter
        unsigned style = 0;  // message box style; 1 for a save dialog, 0 for an open dialog
        ProgressWindow progress;
        ErrorWindowView error;
        SuccessWindowView success;
        int answer = 0;      // what the call returned
        ChecklistView checklist;
        std::vector<int> ticked; // the rows a checklist returned (answer kIdOk), else empty
    };

    // Answers for the questions, message boxes and modal windows, taken front first; when none
    // is left a call takes the silent backend's answer.
    std::deque<int> answers;
    // The paths the file dialogs choose, front first (nothing: cancelled); none left cancels.
    std::deque<std::optional<std::string>> files;
    // The rows the checklists tick, front first (nothing: cancelled); none left cancels.
    std::deque<std::optional<std::vector<int>>> choices;
    std::vector<Call> calls;
    // Run at every modal window or message box, before it returns (to look at the world while
    // the operator is being asked).
    std::function<void(const Call&)> onModal;

    int MessageBox(std::string_view text, std::string_view caption, unsigned style) override
    {
        Call c{Kind::MessageBox, std::string(text), std::string(caption), style, {}, {}, {}, 0, {}, {}};
        c.answer = Next(SilentOperatorUi().MessageBox(text, caption, style));
        return Modal(std::move(c));
    }
    void ShowProgress(const ProgressWindow& window) override
    {
        Call c{Kind::Progress, {}, {}, 0, window, {}, {}, 0, {}, {}};
        calls.push_back(std::move(c));
    }
    void CloseProgress() override { calls.push_back(Call{Kind::ProgressClosed, {}, {}, 0, {}, {}, {}, 0, {}, {}}); }
    int ShowErrorWindow(const ErrorWindowView& view) override
    {
        Call c{Kind::ErrorWindow, {}, {}, 0, {}, view, {}, 0, {}, {}};
        c.answer = Next(platform::kIdOk);
        return Modal(std::move(c));
    }
    int ShowSuccessWindow(const SuccessWindowView& view) override
    {
        Call c{Kind::SuccessWindow, {}, {}, 0, {}, {}, view, 0, {}, {}};
        c.answer = Next(kSuccessButtonEnd);
        return Modal(std::move(c));
    }

    std::optional<std::string> ChooseFile(const FileDialogView& view) override
    {
        std::optional<std::string> chosen;
        if (!files.empty()) {
            chosen = files.front();
            files.pop_front();
        }
        Call c{Kind::FileDialog, chosen.value_or(""), view.filter, view.save ? 1u : 0u, {}, {}, {}, 0, {}, {}};
        c.answer = chosen ? platform::kIdOk : platform::kIdCancel;
        Modal(std::move(c));
        return chosen;
    }

    std::optional<std::vector<int>> ChooseItems(const ChecklistView& view) override
    {
        std::optional<std::vector<int>> chosen;
        if (!choices.empty()) {
            chosen = choices.front();
            choices.pop_front();
        }
        Call c{Kind::Checklist, view.title, view.confirm, 0, {}, {}, {}, 0, {}, {}};
        c.checklist = view;
        c.ticked = chosen.value_or(std::vector<int>{});
        c.answer = chosen ? platform::kIdOk : platform::kIdCancel;
        Modal(std::move(c));
        return chosen;
    }

    // The calls of one kind, in order.
    std::vector<Call> Of(Kind kind) const
    {
        std::vector<Call> out;
        for (const auto& c : calls)
            if (c.kind == kind)
                out.push_back(c);
        return out;
    }

private:
    int Next(int silent)
    {
        if (answers.empty())
            return silent;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    int Modal(Call c)
    {
        calls.push_back(std::move(c));
        if (onModal)
            onModal(calls.back());
        return calls.back().answer;
    }
};

} // namespace tn6200
