#pragma once
// The operator on a terminal. The progress window is a live block of six lines on stderr,
// redrawn in place at most ten times a second; when stderr is not a terminal plain lines go to
// the log instead (ProgressLines: each status, each tenth, at least every ten seconds). Message
// boxes and the error and success windows print as framed text; questions are asked at the prompt when stdin is a terminal, otherwise they
// take the answer that changes nothing on the handset.
#include "ui/operator_ui.h"
#include "ui/progress_lines.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tn6200 {

class TerminalOperator : public OperatorUi {
public:
    // Draws on outFd and reads answers from inFd; whether each is a terminal is asked once.
    explicit TerminalOperator(int outFd = 2, int inFd = 0);
    // As above, with the terminal question answered by the caller.
    TerminalOperator(int outFd, int inFd, bool outIsTerminal, bool inIsTerminal);

    int MessageBox(std::string_view text, std::string_view caption, unsigned style) override;
    void ShowProgress(const ProgressWindow& window) override;
    void CloseProgress() override;
    int ShowErrorWindow(const ErrorWindowView& view) override;
    int ShowSuccessWindow(const SuccessWindowView& view) override;
    // The path is asked at the prompt; an empty answer (or no terminal to ask) cancels.
    std::optional<std::string> ChooseFile(const FileDialogView& view) override;
    // A numbered list; the rows to tick are asked at the prompt ("1,3", "2-4", "all"); an empty
    // answer ticks nothing, "c" (or no terminal to ask, or the end of the input) cancels.
    std::optional<std::vector<int>> ChooseItems(const ChecklistView& view) override;

    static constexpr int kBlockLines = 6;
    static constexpr std::chrono::milliseconds kRedrawInterval{100};

private:
    void Write(std::string_view text);
    std::optional<std::string> ReadLine();
    int Width() const;
    // The live block is left as it stands and anything else goes below it.
    void EndBlock();
    void DrawBlock(const ProgressWindow& window);
    void PlainLine(const ProgressWindow& window);
    std::string Frame(std::string_view caption, std::string_view body) const;
    void Bell();

    int outFd_;
    int inFd_;
    bool live_;
    bool ask_;
    int blockLines_ = 0;
    std::optional<ProgressWindow> held_;
    std::chrono::steady_clock::time_point lastDraw_{};
    bool drawn_ = false;
    ProgressLines lines_;
};

// Text for the terminal: control characters (other than line feed when allowed) become '?',
// carriage returns are dropped, so nothing from a handset or a file can move the cursor.
std::string TerminalSafe(std::string_view text, bool keepLineFeeds = false);

} // namespace tn6200
