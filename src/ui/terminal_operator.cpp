/*
 * Draws the operator's progress and windows as text on one file descriptor and reads answers line
 * by line from another. Texts are passed through TerminalSafe before they are written. Clip, Pad
 * and Wrap measure in UTF-8 characters, so frames and the live block stay aligned. The live block
 * is tracked by blockLines_ and held_: a redraw moves the cursor back over the last block.
 * EndBlock, which each window and question calls first, draws any held update and lets later
 * output start below the block.
 */
#include "ui/terminal_operator.h"

#include <algorithm>
#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace tn6200 {

namespace {

// Width() keeps frames and the live block between these column counts; kMaxAnswer caps the bytes
// that one answer line keeps.
constexpr int kMaxWidth = 80;
constexpr int kMinWidth = 24;
constexpr std::size_t kMaxAnswer = 256;

// A UTF-8 continuation byte (10xxxxxx); every other byte starts a character, so each character
// counts as one column whatever its display width.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Columns a UTF-8 text takes (one per character).
int Columns(std::string_view s)
{
    int n = 0;
    for (unsigned char c : s)
        n += IsContinuation(c) ? 0 : 1;
    return n;
}

// The first `columns` characters of a text, never cutting a character.
std::string Clip(std::string_view s, int columns)
{
    // Stops at the lead byte of character columns+1, so the continuation bytes of the last kept
    // character stay; with columns 0 the result is empty.
    std::size_t i = 0;
    int n = 0;
    while (i < s.size()) {
        if (!IsContinuation(static_cast<unsigned char>(s[i]))) {
            if (n == columns)
                break;
            ++n;
        }
        ++i;
    }
    return std::string(s.substr(0, i));
}

std::string Pad(std::string_view s, int columns)
{
    // Clips first, so the result is exactly columns wide: Pad("ab", 4) gives "ab  ".
    std::string out = Clip(s, columns);
    out.append(static_cast<std::size_t>(std::max(0, columns - Columns(out))), ' ');
    return out;
}

// Lines of at most `columns` characters, broken at blanks where there are any.
std::vector<std::string> Wrap(std::string_view text, int columns)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Paragraphs are split at '\n'; the <= makes a text ending in '\n' give a trailing empty line,
    // and an empty text give one empty line.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view para = text.substr(start, end - start);
        do {
            if (Columns(para) <= columns) {
                lines.emplace_back(para);
                break;
            }
            std::string head = Clip(para, columns);
            std::size_t cut = head.size();
            // Breaks at the last blank of the clipped head; no blank, or one only at position 0,
            // means a hard cut at columns. "ab cd ef" at 5 columns gives "ab" and then "cd ef".
            if (const auto blank = head.rfind(' '); blank != std::string::npos && blank > 0)
                cut = blank;
            lines.emplace_back(para.substr(0, cut));
            para.remove_prefix(cut);
            // Blanks at the break are dropped so the next line does not start with them.
            while (!para.empty() && para.front() == ' ')
                para.remove_prefix(1);
        } while (!para.empty());
        start = end + 1;
    }
    return lines;
}

} // namespace

std::string TerminalSafe(std::string_view text, bool keepLineFeeds)
{
    std::string out;
    out.reserve(text.size());
    // Bytes from 0x80 up pass unchanged, so UTF-8 text survives; only C0 controls and DEL are
    // replaced.
    for (unsigned char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n' && keepLineFeeds)
            out += '\n';
        else if (c < 0x20 || c == 0x7F)
            out += '?';
        else
            out += static_cast<char>(c);
    }
    return out;
}

TerminalOperator::TerminalOperator(int outFd, int inFd)
    : TerminalOperator(outFd, inFd, ::isatty(outFd) == 1, ::isatty(inFd) == 1)
{
}

TerminalOperator::TerminalOperator(int outFd, int inFd, bool outIsTerminal, bool inIsTerminal)
    : outFd_(outFd), inFd_(inFd), live_(outIsTerminal), ask_(inIsTerminal)
{
}

void TerminalOperator::Write(std::string_view text)
{
    // Loops over partial writes and retries when a write is interrupted (EINTR).
    while (!text.empty()) {
        const ssize_t n = ::write(outFd_, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // nowhere to show it; the job goes on
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::optional<std::string> TerminalOperator::ReadLine()
{
    std::string line;
    bool any = false;
    for (;;) {
        char c = 0;
        // Reads one byte at a time, so nothing after the newline is taken from inFd.
        const ssize_t n = ::read(inFd_, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // At the end of input or on an error, a partial last line is still returned; nullopt comes
        // only when no byte arrived at all.
        if (n <= 0)
            return any ? std::optional<std::string>(line) : std::nullopt;
        any = true;
        if (c == '\n')
            return line;
        // Bytes past kMaxAnswer are read and dropped up to the newline, so an overlong answer does
        // not spill into the next prompt.
        if (line.size() < kMaxAnswer)
            line += c;
    }
}

int TerminalOperator::Width() const
{
    winsize ws{};
    // One column less than the terminal, clamped: 120 columns give 80, 50 give 49 and 20 give 24.
    // When the output is not a terminal or the ioctl fails, the width is 80.
    if (live_ && ::ioctl(outFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return std::clamp(static_cast<int>(ws.ws_col) - 1, kMinWidth, kMaxWidth);
    return kMaxWidth;
}

void TerminalOperator::Bell() { Write("\a"); }

void TerminalOperator::EndBlock()
{
    // A throttled update not yet drawn is drawn now, so the block shows the last state; clearing
    // blockLines_ keeps the next draw from moving the cursor up over it.
    if (held_) {
        DrawBlock(*held_);
        held_.reset();
    }
    blockLines_ = 0;
}

void TerminalOperator::ShowProgress(const ProgressWindow& window)
{
    if (!live_) {
        PlainLine(window);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // Within 100 ms of the last draw only the newest window is kept; it appears at the next call
    // after the interval, or at EndBlock.
    if (drawn_ && now - lastDraw_ < kRedrawInterval) {
        held_ = window;
        return;
    }
    held_.reset();
    DrawBlock(window);
}

void TerminalOperator::DrawBlock(const ProgressWindow& w)
{
    lastDraw_ = std::chrono::steady_clock::now();
    drawn_ = true;
    const int width = Width();
    // A blank, an eight-column label and another blank take ten columns.
    const int labelled = width - 10;
    auto line = [&](std::string_view label, const std::string& value) {
        return " " + Pad(label, 8) + " " + Clip(TerminalSafe(value), labelled);
    };
    std::string sizes;
    if (w.sizeFields)
        sizes = w.Field(kFieldDone) + w.Field(kFieldSlash) + w.Field(kFieldTotal);
    const int percent = w.Percent();
    // At 80 columns the bar is 70 wide, and 45% fills 70*45/100 = 31 places with '#' and 39 with
    // '.'.
    const int barWidth = std::max(10, width - 10);
    const int filled = barWidth * percent / 100;
    std::string bar = " [" + std::string(static_cast<std::size_t>(filled), '#') +
                      std::string(static_cast<std::size_t>(barWidth - filled), '.') + "] ";
    bar += std::to_string(percent) + "%";

    // The address line is blank without size fields but is still drawn, so the block always has
    // kBlockLines lines for the cursor move to count.
    const std::string lines[kBlockLines] = {
        Clip(TerminalSafe(w.title), width),
        line("Status", w.Field(kFieldStatus)),
        line("File", w.Field(kFieldDetail)),
        w.sizeFields ? line("Address", sizes) : std::string(),
        bar,
        line("Elapsed", w.Field(kFieldElapsed)),
    };
    std::string out;
    // ESC[nA moves the cursor up to the first line of the previous block; each line then returns
    // to column 0 and is cleared by ESC[2K before it is written.
    if (blockLines_ > 0)
        out += "\x1b[" + std::to_string(blockLines_) + "A";
    for (const auto& l : lines)
        out += "\r\x1b[2K" + l + "\n";
    blockLines_ = kBlockLines;
    Write(out);
}

void TerminalOperator::PlainLine(const ProgressWindow& w)
{
    // Writes only when lines_ returns a line for this window.
    if (auto line = lines_.Next(w))
        Write(TerminalSafe(*line) + "\n");
}

void TerminalOperator::CloseProgress()
{
    EndBlock();
    lines_.Reset();
    // Cleared so the first update after a close is drawn at once instead of being held.
    drawn_ = false;
}

std::string TerminalOperator::Frame(std::string_view caption, std::string_view body) const
{
    const int width = Width();
    // The inner width leaves room for "| " and " |". used is the widest of the caption plus two
    // and the body lines, capped at the inner width, and it makes every frame line used+4 columns
    // wide. With caption "Note" and body "hello", used is 6, giving "+- Note -+", "| hello  |" and
    // "+--------+", each 10 columns.
    const int inner = width - 4;
    auto lines = Wrap(TerminalSafe(body, true), inner);
    int used = Columns(TerminalSafe(caption)) + 2;
    for (const auto& l : lines)
        used = std::max(used, Columns(l));
    used = std::min(used, inner);
    std::string top = "+- " + Clip(TerminalSafe(caption), used - 1) + " ";
    top.append(static_cast<std::size_t>(std::max(0, used + 3 - Columns(top))), '-');
    std::string out = top + "+\n";
    for (const auto& l : lines)
        out += "| " + Pad(l, used) + " |\n";
    out += "+" + std::string(static_cast<std::size_t>(used + 2), '-') + "+\n";
    return out;
}

int TerminalOperator::MessageBox(std::string_view text, std::string_view caption, unsigned style)
{
    EndBlock();
    Write(Frame(caption, text));
    // The low four bits of style give the button set; only OK/Cancel and Yes/No boxes are asked,
    // and any other box is only shown.
    const unsigned kind = style & 0xF;
    const int silent = SilentOperatorUi().MessageBox(text, caption, style);
    if (kind != platform::kMbOkCancel && kind != platform::kMbYesNo)
        return silent;
    const bool yesNo = kind == platform::kMbYesNo;
    const int yes = yesNo ? platform::kIdYes : platform::kIdOk;
    const int no = yesNo ? platform::kIdNo : platform::kIdCancel;
    if (!ask_) {
        Write(std::string("(no terminal to ask: ") + (yesNo ? "No" : "Cancel") + ")\n");
        return silent;
    }
    for (;;) {
        Write(yesNo ? "[y]es / [n]o: " : "[o]k / [c]ancel: ");
        auto answer = ReadLine();
        // The end of input takes the silent answer.
        if (!answer)
            return silent;
        std::string a;
        // Blanks, tabs and CR are removed and ASCII letters are lowered, so " YeS\r" reads as
        // "yes". On an OK/Cancel box, y/yes and n/no also answer; anything else asks again.
        for (char c : *answer)
            if (c != ' ' && c != '\r' && c != '\t')
                a += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (a == "y" || a == "yes" || (!yesNo && (a == "o" || a == "ok")))
            return yes;
        if (a == "n" || a == "no" || (!yesNo && (a == "c" || a == "cancel")))
            return no;
    }
}

int TerminalOperator::ShowErrorWindow(const ErrorWindowView& view)
{
    EndBlock();
    // Rings one bell however large beeps is.
    if (view.beeps > 0)
        Bell();
    std::string body = view.portText + "    Error " + view.numberText + "\n\n" + view.message;
    Write(Frame(view.title, body));
    // Any line, or the end of input, confirms; the answer is kIdOk either way.
    if (ask_) {
        Write("Press Enter to confirm (writes the error login file and starts the error sender): ");
        ReadLine();
    }
    return platform::kIdOk;
}

int TerminalOperator::ShowSuccessWindow(const SuccessWindowView& view)
{
    EndBlock();
    if (view.beeps > 0)
        Bell();
    Write(Frame(view.title, view.portText + "    " + view.result));
    if (!ask_)
        return kSuccessButtonEnd;
    Write("Continue with the next handset? [y/N]: ");
    auto answer = ReadLine();
    // Only an answer starting with y or Y continues; an empty line, the end of input or anything
    // else ends.
    if (answer && !answer->empty() && (answer->front() == 'y' || answer->front() == 'Y'))
        return kSuccessButtonContinue;
    return kSuccessButtonEnd;
}

std::optional<std::string> TerminalOperator::ChooseFile(const FileDialogView& view)
{
    EndBlock();
    const std::string what = view.save ? "Save as" : "Open";
    if (!ask_) {
        Write(what + ": no terminal to ask (Cancel)\n");
        return std::nullopt;
    }
    Write(what + " [" + TerminalSafe(view.filter) + "]: ");
    auto answer = ReadLine();
    if (!answer)
        return std::nullopt;
    std::string path = *answer;
    // Trailing CR and blanks are trimmed; a path that is then empty cancels.
    while (!path.empty() && (path.back() == '\r' || path.back() == ' '))
        path.pop_back();
    if (path.empty())
        return std::nullopt;
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    // Adds the default extension only when the last part of the path has no dot. With txt,
    // "out/report" becomes "out/report.txt" and "a.d/file" also gets it, while "report." does not.
    if (view.save && !view.defaultExt.empty() && (dot == std::string::npos || (slash != std::string::npos && dot < slash)))
        path += "." + view.defaultExt;
    return path;
}

namespace {
// "1,3 5", "2-4", "all": the rows (from 0) an answer ticks; nothing when it is not understood.
std::optional<std::vector<int>> ParseTicks(const std::string& answer, int rows)
{
    // Tokens are split at commas, blanks, tabs and CR; empty tokens from doubled separators are
    // skipped.
    std::vector<int> ticked;
    std::string token;
    auto take = [&](const std::string& t) -> bool {
        if (t.empty())
            return true;
        if (t == "all" || t == "ALL") {
            for (int i = 0; i < rows; ++i)
                ticked.push_back(i);
            return true;
        }
        const auto dash = t.find('-');
        const std::string a = dash == std::string::npos ? t : t.substr(0, dash);
        const std::string b = dash == std::string::npos ? t : t.substr(dash + 1);
        // Each side has one to four digits, so stoi cannot overflow. A range needs 1 <= from <= to
        // <= rows, and one bad token rejects the whole answer.
        if (a.empty() || b.empty() || a.size() > 4 || b.size() > 4 ||
            a.find_first_not_of("0123456789") != std::string::npos ||
            b.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const int from = std::stoi(a);
        const int to = std::stoi(b);
        if (from < 1 || to > rows || from > to)
            return false;
        for (int i = from; i <= to; ++i)
            ticked.push_back(i - 1);
        return true;
    };
    for (char c : answer) {
        if (c == ',' || c == ' ' || c == '\t' || c == '\r') {
            if (!take(token))
                return std::nullopt;
            token.clear();
        } else {
            token += c;
        }
    }
    if (!take(token))
        return std::nullopt;
    // Rows come back counted from 0, sorted and without duplicates: with 5 rows, "1,3 2-4" gives
    // 0, 1, 2, 3. An empty answer gives an empty list, not nullopt.
    std::sort(ticked.begin(), ticked.end());
    ticked.erase(std::unique(ticked.begin(), ticked.end()), ticked.end());
    return ticked;
}
} // namespace

std::optional<std::vector<int>> TerminalOperator::ChooseItems(const ChecklistView& view)
{
    EndBlock();
    std::string body;
    for (std::size_t i = 0; i < view.rows.size(); ++i)
        body += (i < 9 ? " " : "") + std::to_string(i + 1) + ". " + view.rows[i] + "\n";
    if (view.rows.empty())
        body += "(nothing to choose)\n";
    Write(Frame(view.title, body));
    if (!ask_) {
        Write("(no terminal to ask: Cancel)\n");
        return std::nullopt;
    }
    const int rows = static_cast<int>(view.rows.size());
    for (;;) {
        Write("Rows to " + TerminalSafe(view.confirm) + " (e.g. 1,3 or 2-4 or all; c to cancel): ");
        auto answer = ReadLine();
        if (!answer)
            return std::nullopt;
        std::string a = *answer;
        // The answer is trimmed at both ends before the cancel words are checked.
        while (!a.empty() && (a.back() == '\r' || a.back() == ' '))
            a.pop_back();
        while (!a.empty() && a.front() == ' ')
            a.erase(0, 1);
        if (a == "c" || a == "C" || a == "cancel")
            return std::nullopt;
        if (auto ticked = ParseTicks(a, rows))
            return ticked;
        // An answer that ParseTicks rejects is asked again.
        Write("Give row numbers from 1 to " + std::to_string(rows) + ".\n");
    }
}

} // namespace tn6200
