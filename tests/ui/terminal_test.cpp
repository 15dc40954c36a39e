// The terminal backend: plain lines when stderr is a pipe, the live block and the prompt on a
// pseudo-terminal, and nothing from a handset or a file reaching the terminal as control codes.
#include "api/context.h"
#include "support/rig.h"
#include "ui/success_dialog.h"
#include "ui/terminal_operator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace tn6200 {
namespace {

// Everything that is waiting on a descriptor, without blocking.
std::string Drain(int fd)
{
    // The descriptor is switched to non-blocking, so an empty pipe makes read return -1 at once
    // instead of waiting. The old flags are put back afterwards.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A result of 0 (end of file) or -1 (nothing waiting or an error) both end the drain.
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::fcntl(fd, F_SETFL, flags);
    return out;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream s(text);
    // getline splits on '\n' and drops it, and a last line without a newline still counts.
    for (std::string l; std::getline(s, l);)
        lines.push_back(l);
    return lines;
}

struct Pipe {
    // If pipe() fails, both ends stay -1 and the destructor's close calls just fail with EBADF.
    int r = -1, w = -1;
    Pipe()
    {
        int fds[2];
        if (::pipe(fds) == 0) {
            r = fds[0];
            w = fds[1];
        }
    }
    ~Pipe()
    {
        ::close(r);
        ::close(w);
    }
};

// Output goes to a pipe rather than a terminal, so the operator writes plain lines and never
// prompts. The "y\n" waiting on stdin must still be unread at the end.
TEST(TerminalOperator, PlainLinesWhenStderrIsAPipe)
{
    Pipe out, in;
    ASSERT_EQ(::write(in.w, "y\n", 2), 2); // would answer a question if it were asked
    TerminalOperator term(out.w, in.r);
    test::TestPlatform p;
    p.env.op = &term;
    Context ctx(p.env);
    auto& progress = ctx.progress;

    progress.OpenProgress();
    progress.SetText(kFieldStatus, "EFS Reading...");
    // The ESC byte comes out as '?', and changing only the detail does not print a line.
    progress.SetText(kFieldDetail, "pim/\x1b[2Jmemo.dat"); // no line of its own: not a status
    progress.SetRange(10);
    for (int i = 0; i < 3; ++i)
        progress.Step();
    p.clock.Advance(1200);
    // The pump moves the elapsed text to 00:00:01 but prints no line for it. The new time only
    // shows on the next status line.
    p.env.pump();
    progress.SetText(kFieldStatus, "EFS Reading...");
    progress.SetText(kFieldStatus, "Burning ...");
    // With no terminal to ask, the message box is drawn framed to its text and answers Cancel.
    EXPECT_EQ(term.MessageBox("Erase the handset?", "TN6200", platform::kMbOkCancel), platform::kIdCancel);
    progress.CloseProgress();
    CSuccessDialog success(progress, "Upgrade OK");
    success.DoModal();
    // The success dialog cannot ask either, so it does not continue.
    EXPECT_FALSE(success.m_bContinue);

    const std::string text = Drain(out.r);
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    const auto lines = Lines(text);
    ASSERT_GE(lines.size(), 10u) << text;
    EXPECT_EQ(lines[0], "COM1 : Download ... | Connecting... | 0%");
    EXPECT_EQ(lines[1], "COM1 : Download ... | EFS Reading... | 0%");
    // A line per tenth of the work.
    EXPECT_EQ(lines[2], "COM1 : Download ... | EFS Reading... | pim/?[2Jmemo.dat | 10%");
    EXPECT_EQ(lines[4], "COM1 : Download ... | EFS Reading... | pim/?[2Jmemo.dat | 30%");
    EXPECT_EQ(lines[5], "COM1 : Download ... | Burning ... | pim/?[2Jmemo.dat | 30% | 00:00:01 Sec");
    // The frame is as wide as the message line: "| Erase the handset? |" is 22 characters, and so
    // are both borders.
    EXPECT_EQ(lines[6], "+- TN6200 -----------+");
    EXPECT_EQ(lines[7], "| Erase the handset? |");
    EXPECT_EQ(lines[8], "+--------------------+");
    EXPECT_EQ(lines[9], "(no terminal to ask: Cancel)");
    EXPECT_NE(text.find("| COM1    Upgrade OK"), std::string::npos);
    EXPECT_EQ(Drain(in.r), "y\n"); // stdin was never read
}

// The error window starts with a single bell, which substr(1) strips. The CRLFs in the message
// become plain line breaks, and the long location text is wrapped so every framed line has the
// same width of at most 80.
TEST(TerminalOperator, ErrorWindowIsFramedWithOneBell)
{
    Pipe out, in;
    TerminalOperator term(out.w, in.r);
    ErrorWindowView view;
    view.title = "Error Dialog - COM5";
    view.portText = "COM5";
    view.numberText = "113002";
    view.message = "Location : 'ChangeToDM' Function in Upgrade. Please capture DUDA screen and Device Manager "
                   "to check the port status after closing the error dialog\r\n\r\nContents : Can't Change DM mode.";
    EXPECT_EQ(term.ShowErrorWindow(view), platform::kIdOk);
    const std::string text = Drain(out.r);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\a'), 1);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const auto lines = Lines(text.substr(1));
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0].rfind("+- Error Dialog - COM5 -", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("| COM5    Error 113002 ", 0), 0u) << lines[1];
    for (const auto& l : lines) {
        EXPECT_LE(l.size(), 80u) << l;
        EXPECT_EQ(l.size(), lines[0].size()) << l; // a closed frame
    }
    EXPECT_NE(text.find("| Contents : Can't Change DM mode."), std::string::npos);
}

// The slave end of a pseudo-terminal: what the operator's terminal would be.
struct Pty {
    int master = -1, slave = -1;
    // The slave stays -1 if opening, granting or unlocking the master fails, and each test asserts
    // on it.
    Pty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    }
    ~Pty()
    {
        ::close(slave);
        ::close(master);
    }
    // Bytes written to the master arrive as typed input on the slave, which the operator reads.
    void Type(const std::string& s) { ASSERT_EQ(::write(master, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
};

// On a terminal the block is redrawn in place, at most about ten times a second. A run of 250 ms
// may draw at most 250/100 + 3 = 5 times, with the first and last draws counted in the slack.
TEST(TerminalOperator, LiveBlockOnATerminalHeldToTenRedrawsASecond)
{
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    TerminalOperator term(pty.slave, pty.slave);
    test::TestPlatform p;
    p.env.op = &term;
    Context ctx(p.env);
    auto& progress = ctx.progress;

    const auto start = std::chrono::steady_clock::now();
    progress.OpenProgress();
    progress.ShowSizeFields(true);
    progress.SetRange(1000);
    for (int i = 0; i < 1000; ++i) {
        progress.SetText(kFieldDone, "0x" + std::to_string(i));
        progress.Step();
    }
    progress.SetText(kFieldTotal, "0x3E8");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    progress.CloseProgress(); // shows the last state
    const std::string text = Drain(pty.master);

    std::size_t draws = 0;
    for (auto at = text.find("COM1 : Download ..."); at != std::string::npos;
         at = text.find("COM1 : Download ...", at + 1))
        ++draws;
    EXPECT_GE(draws, 2u);
    EXPECT_LE(draws, static_cast<std::size_t>(ms.count() / 100 + 3)) << ms.count() << " ms";
    // ESC [6A moves the cursor up six lines so the next draw overwrites the block.
    EXPECT_NE(text.find("\x1b[6A"), std::string::npos); // redrawn in place
    const auto last = text.rfind("COM1 : Download ...");
    const std::string block = text.substr(last);
    // The final draw comes from CloseProgress and holds the last done text 0x999 with the total
    // 0x3E8. The status is still the opening "Connecting...", because no status was ever set.
    EXPECT_NE(block.find("Address  0x999/0x3E8"), std::string::npos) << block;
    EXPECT_NE(block.find("] 100%"), std::string::npos) << block;
    EXPECT_NE(block.find("Status   Connecting..."), std::string::npos) << block;
}

TEST(TerminalOperator, QuestionsAtThePromptOfATerminal)
{
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    TerminalOperator term(pty.slave, pty.slave);
    // "maybe" is not understood, so the question is asked again, and the capital "Y" counts as
    // yes.
    pty.Type("maybe\nY\n");
    EXPECT_EQ(term.MessageBox("Cal data does not exist. Go on?", "TN6200", platform::kMbYesNo), platform::kIdYes);
    pty.Type("c\n");
    EXPECT_EQ(term.MessageBox("Erase?", "TN6200", platform::kMbOkCancel), platform::kIdCancel);
    pty.Type("y\n");
    EXPECT_EQ(term.ShowSuccessWindow(SuccessWindowView{"Success Download - COM1", "COM1", "OK", {}, 1}),
              kSuccessButtonContinue);
    // An empty answer takes the default, N, and ends the run.
    pty.Type("\n");
    EXPECT_EQ(term.ShowSuccessWindow(SuccessWindowView{"Success Download - COM1", "COM1", "OK", {}, 1}),
              kSuccessButtonEnd);
    const std::string text = Drain(pty.master);
    EXPECT_NE(text.find("[y]es / [n]o: "), std::string::npos);
    EXPECT_NE(text.find("Continue with the next handset? [y/N]: "), std::string::npos);
}

TEST(TerminalOperator, ChecklistAskedAtThePrompt)
{
    const ChecklistView view{"Select Reading Folder", "READ", {"Folder Name", "Select"}, {"Phone Book", "SMS", "Alarm"}};
    struct Case {
        const char* typed;
        std::optional<std::vector<int>> ticked;
    };
    // Rows are typed 1-based, as a list, a range or "all", and come back 0-based and sorted: "3,1"
    // gives {0, 2}. Row 4 and row 0 are out of range and "x" is not understood, so each is asked
    // again. "1 1" ticks row 1 once. "c" cancels, and so does the end of the input.
    const Case cases[] = {
        {"3,1\n", std::vector<int>{0, 2}},
        {" 2-3 \n", std::vector<int>{1, 2}},
        {"all\n", std::vector<int>{0, 1, 2}},
        {"\n", std::vector<int>{}},                 // confirmed with nothing ticked
        {"4\n0\nx\n1 1\n", std::vector<int>{0}}, // asked again until it is understood
        {"c\n", std::nullopt},
        {"", std::nullopt}, // the end of the input
    };
    for (const auto& c : cases) {
        Pipe out, in;
        TerminalOperator term(out.w, in.r, false, true);
        const std::string typed = c.typed;
        ASSERT_EQ(::write(in.w, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        ::close(in.w);
        in.w = -1;
        EXPECT_EQ(term.ChooseItems(view), c.ticked) << c.typed;
        const std::string shown = Drain(out.r);
        // The numbered rows and the prompt are shown for every case.
        EXPECT_NE(shown.find(" 3. Alarm"), std::string::npos) << shown;
        EXPECT_NE(shown.find("Rows to READ"), std::string::npos) << shown;
    }
    // Nobody to ask: cancelled.
    Pipe out, in;
    // With the last constructor argument false, ChooseItems cancels without reading the empty,
    // still-open pipe.
    TerminalOperator term(out.w, in.r, false, false);
    EXPECT_EQ(term.ChooseItems(view), std::nullopt);
}

TEST(TerminalSafe, ControlCodesNeverReachTheTerminal)
{
    // Each control byte, including ESC, BEL, DEL, CR and LF, becomes '?'. With the second argument
    // true, a CRLF is kept as one newline, but a tab is still replaced. Bytes of a multi-byte
    // UTF-8 sequence pass unchanged.
    EXPECT_EQ(TerminalSafe("a\x1b[31mb\x07\x7f\r\nc"), "a?[31mb???c");
    EXPECT_EQ(TerminalSafe("a\r\nb\tc", true), "a\nb?c");
    EXPECT_EQ(TerminalSafe("\xEB\xB8\x94 ok"), "\xEB\xB8\x94 ok"); // UTF-8 kept
}

} // namespace
} // namespace tn6200
