/*
 * Wraps another operator interface and records every answer to a question that did not come from
 * the operator: either the answer that lets the job go on (under --yes), or whatever the inner
 * interface returns when it cannot ask anyone. Questions are OK/Cancel and Yes/No message boxes,
 * item checklists and file dialogs; every other call goes straight through. The records go into
 * one list for the whole process, in the order they were taken.
 */
#include "cli/answers.h"

#include "ui/terminal_operator.h"

namespace tn6200::cli {

namespace {

std::vector<TakenAnswer>& Answers()
{
    // A function-local static, built on first use, so every AnsweringOperator in the run appends
    // to the same list.
    static std::vector<TakenAnswer> answers;
    return answers;
}

// A question's text on one line, bounded.
std::string OneLine(std::string_view text)
{
    // The text is cut to 400 characters before line breaks are folded. A carriage return is
    // dropped, and a line feed becomes one space unless the text so far is empty or already ends
    // in a space, so "Erase?\r\nSure" becomes "Erase? Sure".
    constexpr std::size_t kMaxQuestion = 400;
    std::string out;
    for (char c : text.substr(0, kMaxQuestion)) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
            continue;
        }
        out += c;
    }
    return TerminalSafe(out);
}

std::string AnswerName(int id)
{
    switch (id) {
    case platform::kIdYes:
        return "Yes";
    case platform::kIdNo:
        return "No";
    case platform::kIdOk:
        return "OK";
    default:
        // Any id other than Yes, No or OK is recorded as "Cancel".
        return "Cancel";
    }
}

} // namespace

const std::vector<TakenAnswer>& TakenAnswers() { return Answers(); }
void NoteTakenAnswer(TakenAnswer answer) { Answers().push_back(std::move(answer)); }

int AnsweringOperator::MessageBox(std::string_view text, std::string_view caption, unsigned style)
{
    // The low four bits of the style choose the button set. Only OK/Cancel and Yes/No count as
    // questions; any other box is shown and nothing is recorded.
    const unsigned kind = style & 0xF;
    const bool question = kind == platform::kMbOkCancel || kind == platform::kMbYesNo;
    if (!question)
        return inner_.MessageBox(text, caption, style);
    if (yes_) {
        // Shown, not asked: the answer that lets the job go on.
        inner_.MessageBox(text, caption, platform::kMbOk);
        const int answer = kind == platform::kMbYesNo ? platform::kIdYes : platform::kIdOk;
        NoteTakenAnswer({OneLine(text), AnswerName(answer), "--yes"});
        return answer;
    }
    const int answer = inner_.MessageBox(text, caption, style);
    // When the inner interface can ask, the answer is the operator's own and is not recorded.
    if (!canAsk_)
        NoteTakenAnswer({OneLine(text), AnswerName(answer), "nobody to ask"});
    return answer;
}

std::optional<std::vector<int>> AnsweringOperator::ChooseItems(const ChecklistView& view)
{
    auto chosen = inner_.ChooseItems(view);
    if (!canAsk_)
        NoteTakenAnswer({OneLine(view.title), chosen ? "chosen" : "Cancel", "nobody to ask"});
    return chosen;
}

std::optional<std::string> AnsweringOperator::ChooseFile(const FileDialogView& view)
{
    auto chosen = inner_.ChooseFile(view);
    if (!canAsk_)
        NoteTakenAnswer({std::string(view.save ? "Save as" : "Open") + " " + OneLine(view.filter),
                         chosen ? "chosen" : "Cancel", "nobody to ask"});
    return chosen;
}

} // namespace tn6200::cli
