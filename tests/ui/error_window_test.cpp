// The holder's windows on a recording operator: the timer through the message pump, the error
// window with its login file and error sender, the success window's continue flag.
#include "api/context.h"
#include "support/rig.h"
#include "ui/error_sender.h"
#include "ui/recording_operator.h"
#include "ui/success_dialog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tn6200 {
namespace {

namespace fs = std::filesystem;
using Kind = RecordingOperator::Kind;

// A file another process writes: waited for in real time, a few seconds at most.
std::string WaitForFile(const fs::path& p)
{
    // Waits up to 500 times 10 ms, then reads whatever is there.
    for (int i = 0; i < 500 && !fs::exists(p); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return test::ReadFileText(p);
}

// A library instance on a virtual clock with a recording operator, its module in a folder of
// its own, the job on COM5 in caller mode 0, and a fake error sender that writes its arguments
// one a line into a file.
struct WindowRig {
    test::TestPlatform p;
    RecordingOperator op;
    fs::path dir;
    fs::path senderOut;
    std::unique_ptr<Context> ctx;
    int portCloses = 0;

    WindowRig()
    {
        // mkdtemp replaces the X's with a unique suffix, so concurrent runs never share a folder.
        std::string templ = (fs::temp_directory_path() / "tn6200-ui-XXXXXX").string();
        dir = ::mkdtemp(templ.data());
        senderOut = dir / "sender-args.txt";
        const fs::path sender = dir / "fake-sender.sh";
        // The script takes its first argument as the output path and writes each remaining
        // argument on its own line to a .tmp file. It then renames the file, so a waiting test
        // never reads a half-written one.
        std::ofstream(sender) << "#!/bin/sh\nout=$1\nshift\nprintf '%s\\n' \"$@\" > \"$out.tmp\"\nmv \"$out.tmp\" \"$out\"\n";
        fs::permissions(sender, fs::perms::owner_all);
        // The configured command is the quoted script followed by the quoted output path. The
        // login file path arrives as the next argument, so it is what the script records.
        p.profile.WriteString(kErrorSenderSection, kErrorSenderKey,
                              "\"" + sender.string() + "\" \"" + senderOut.string() + "\"");
        // Login files are written in the module's folder, here dir.
        p.env.modulePath = (dir / "TN6200.so").string();
        p.env.op = &op;
        ctx = std::make_unique<Context>(p.env);
        // Counts port closes, so tests can see whether, and when, the job's port was closed.
        ctx->progress.SetPortCloser([this] { ++portCloses; });
        // Caller mode 0 and port index 4, which the windows show as COM5.
        ctx->progress.SetCallerSource([] { return 0; }, [] { return 4; });
    }
    ~WindowRig()
    {
        // The library is destroyed before its folder is removed.
        ctx.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    CCommonProcess& progress() { return ctx->progress; }
};

TEST(ProgressTimer, ElapsedTimeMovesThroughTheMessagePump)
{
    WindowRig r;
    // Before OpenProgress, the pump has no window to update and records nothing.
    r.p.env.pump(); // no window: nothing to do
    EXPECT_TRUE(r.op.calls.empty());
    r.progress().OpenProgress();
    // A long wait that pumps messages every 100 ms, as the transport does before each request.
    for (int i = 0; i < 25; ++i) {
        r.p.clock.Advance(100);
        r.p.env.pump();
    }
    EXPECT_EQ(r.progress().Window().Field(kFieldElapsed), "00:00:02 Sec");
    const auto draws = r.op.Of(Kind::Progress);
    ASSERT_EQ(draws.size(), 3u); // the opening, then once a second
    EXPECT_EQ(draws[0].progress.title, "COM5 : Download ...");
    EXPECT_EQ(draws[1].progress.Field(kFieldElapsed), "00:00:01 Sec");
    EXPECT_EQ(draws[2].progress.Field(kFieldElapsed), "00:00:02 Sec");
    r.progress().CloseProgress();
    EXPECT_EQ(r.op.calls.back().kind, Kind::ProgressClosed);
    // After CloseProgress, further time and pumping draw nothing more.
    r.p.clock.Advance(5000);
    r.p.env.pump();
    EXPECT_EQ(r.op.calls.back().kind, Kind::ProgressClosed);
}

TEST(ProgressTimer, PumpIsGivenBackWhenTheLibraryGoes)
{
    test::TestPlatform p;
    int earlier = 0;
    // A pump set before the library is created.
    p.env.pump = [&] { ++earlier; };
    {
        // While the Context lives, calling the environment's pump still reaches the earlier one.
        Context ctx(p.env);
        p.env.pump();
        EXPECT_EQ(earlier, 1); // chained
    }
    // Once the Context is gone, the earlier pump still runs.
    p.env.pump();
    EXPECT_EQ(earlier, 2);
}

TEST(ErrorWindow, ConfirmingWritesTheLoginFileAndStartsTheSender)
{
    WindowRig r;
    std::vector<std::string> order;
    // The hook's file name fills the EFS read text.
    r.progress().hooks.lastFailingFile = [] { return std::string("pim/memo.dat"); };
    r.progress().hooks.saveNvBackup = [&] { order.push_back("nv backup saved"); };
    // Records, at the moment the modal error window opens, how many times the port has been
    // closed.
    r.op.onModal = [&](const RecordingOperator::Call& c) {
        if (c.kind == Kind::ErrorWindow)
            order.push_back("error window, port closes " + std::to_string(r.portCloses));
    };
    r.progress().OpenProgress();
    // m_bJobFlag1 is what leads to the NV backup save; the second flag alone does not.
    r.progress().m_bJobFlag1 = true;
    r.progress().m_bJobFlag2 = true;
    // No answers are queued, so the recording operator confirms the window.
    r.progress().ShowErrorDialog(111026);

    // The backup is saved and the port closed before the window appears.
    EXPECT_EQ(order, (std::vector<std::string>{"nv backup saved", "error window, port closes 1"}));
    const auto windows = r.op.Of(Kind::ErrorWindow);
    ASSERT_EQ(windows.size(), 1u);
    const auto& v = windows[0].error;
    EXPECT_EQ(v.title, "Error Dialog - COM5");
    EXPECT_EQ(v.portText, "COM5");
    EXPECT_EQ(v.numberText, "111026");
    EXPECT_EQ(v.message, "Location : 'EfsRead' Function in Upgrade\r\n\r\n"
                         "Contents : Can't read 'pim/memo.dat' file from EFS.");
    EXPECT_EQ(v.placement.left, 315);
    EXPECT_EQ(v.placement.top, 200);
    // The error window beeps three times; the success window beeps once.
    EXPECT_EQ(v.beeps, 3);
    ASSERT_FALSE(r.op.Of(Kind::ProgressClosed).empty());

    const fs::path login = r.dir / "error_login_COM5.txt";
    // The login file holds a model line, a date line taken from the virtual clock, then the report
    // and a final CRLF.
    EXPECT_EQ(test::ReadFileText(login), "MODEL : TN6200\r\n\r\nDATE : 2007.2.23  9:5:7\r\n\r\n" + v.report + "\r\n");
    EXPECT_NE(v.report.find("Error File Name : No File Name\r\n"), std::string::npos);
    // The sender got exactly one argument after the output path: the login file.
    EXPECT_EQ(WaitForFile(r.senderOut), login.string() + "\n");
    // After the window, both job flags are cleared and the number is kept.
    EXPECT_FALSE(r.progress().m_bJobFlag1);
    EXPECT_FALSE(r.progress().m_bJobFlag2);
    EXPECT_EQ(r.progress().m_nErrorNumber, 111026);
    EXPECT_TRUE(r.op.Of(Kind::MessageBox).empty());
}

TEST(ErrorWindow, TheLineCauseReachesTheWindowAndTheReport)
{
    WindowRig r;
    test::ScriptedLine line(r.p);
    // Opening fails with a busy condition; OpenPort(0) returns 0 and the cause is kept for the
    // next error window.
    line.line.SetOpenFault(platform::PortCondition::Busy, EBUSY, "ModemManager, PID 612");
    ASSERT_EQ(r.ctx->link.OpenPort(0), 0);
    r.op.answers = {platform::kIdCancel};
    r.progress().ShowErrorDialog(402002);
    const auto v = r.op.Of(Kind::ErrorWindow).at(0).error;
    // The cause names port index 0 as COM1 and follows the detail text after " - ", and the report
    // holds the same message.
    EXPECT_EQ(v.message, "Location : 'ChangeToDM' Function in PRL Download\r\n\r\n"
                         "Contents : Can't Change DM mode. - COM1 is held by another program (ModemManager, PID 612)");
    EXPECT_NE(v.report.find(v.message), std::string::npos);
}

TEST(ErrorWindow, ClosedWithoutOkWritesNothingAndStillClearsTheFlags)
{
    WindowRig r;
    int nvSaves = 0;
    r.progress().hooks.saveNvBackup = [&] { ++nvSaves; };
    r.op.answers = {platform::kIdCancel};
    r.progress().m_bJobFlag2 = true; // the second flag alone does not save the NV backup
    // Cancel still closes the port and clears the flags, but writes no login file and starts no
    // sender.
    r.progress().ShowErrorDialog(204009);
    EXPECT_EQ(nvSaves, 0);
    EXPECT_EQ(r.portCloses, 1);
    EXPECT_FALSE(fs::exists(r.dir / "error_login_COM5.txt"));
    EXPECT_FALSE(r.progress().m_bJobFlag2);
    // Gives a sender that had been started time to write before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(r.senderOut));
}

TEST(ErrorWindow, NothingWithoutWindows)
{
    WindowRig r;
    // With noProgress set, nothing is drawn, the port is not closed and the flags stay as they
    // were.
    r.ctx->shared.noProgress = true;
    r.progress().m_bJobFlag1 = true;
    r.progress().ShowErrorDialog(111026);
    EXPECT_TRUE(r.op.calls.empty());
    EXPECT_EQ(r.portCloses, 0);
    EXPECT_TRUE(r.progress().m_bJobFlag1);
}

TEST(ErrorWindow, ScriptErrorsAndTheScriptFileInTheReport)
{
    WindowRig r;
    // scriptErrors fill detail 50's text, and the scriptPath hook gives the report's file name.
    r.ctx->shared.scriptErrors = {"Line 3 : unknown item\r\n", "Line 9 : bad value\r\n"};
    r.ctx->shared.softwareVersion = "TN6200Q7";
    r.progress().hooks.scriptPath = [] { return std::string("/scripts/site.scr"); };
    r.op.answers = {platform::kIdCancel};
    r.progress().ShowErrorDialog(305050);
    const auto v = r.op.Of(Kind::ErrorWindow).at(0).error;
    EXPECT_EQ(v.message, "Location : 'ScriptDownProcess' Function in SCR Download\r\n\r\n"
                         "Contents : Line 3 : unknown item\r\nLine 9 : bad value\r\n");
    EXPECT_NE(v.report.find("Error File Name : /scripts/site.scr\r\n"), std::string::npos);
    EXPECT_NE(v.report.find("\r\nSoftware Version : TN6200Q7\r\n"), std::string::npos);
    EXPECT_NE(v.report.find("\r\nDLL Version : "), std::string::npos);
}

TEST(ErrorWindow, UnknownNumbersStillShowTheWindow)
{
    WindowRig r;
    r.op.answers = {platform::kIdCancel};
    // A number with no location and no detail still opens the window, with both texts empty.
    r.progress().ShowErrorDialog(999999);
    const auto v = r.op.Of(Kind::ErrorWindow).at(0).error;
    EXPECT_EQ(v.message, "Location : \r\n\r\nContents : ");
    EXPECT_EQ(v.numberText, "999999");
}

TEST(ErrorWindow, UnwritableModuleFolderSendsTheFileFromTheConfigurationFolder)
{
    WindowRig r;
    // ScopedHome sets the home folder for the test's length. The module folder does not exist, so
    // the login file is written in the configuration folder under that home.
    test::ScopedHome home(r.dir / "home");
    r.p.env.modulePath = (r.dir / "no-such-folder" / "TN6200.so").string();
    r.progress().ShowErrorDialog(111026);
    const fs::path login = r.dir / "home" / "error_login_COM5.txt";
    EXPECT_EQ(WaitForFile(r.senderOut), login.string() + "\n");
    const auto boxes = r.op.Of(Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    // One message box tells the operator where the file went.
    EXPECT_NE(boxes[0].text.find(login.string()), std::string::npos) << boxes[0].text;
}

TEST(ErrorWindow, NoLoginFileIsToldOnceAndNoSenderRuns)
{
    WindowRig r;
    std::ofstream(r.dir / "plain-file") << "x";
    // This home lies under a plain file, so neither folder can be made.
    test::ScopedHome home(r.dir / "plain-file" / "home");
    r.p.env.modulePath = (r.dir / "no-such-folder" / "TN6200.so").string();
    r.progress().ShowErrorDialog(111026);
    const auto boxes = r.op.Of(Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "can't make login file");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(r.senderOut)); // no stale file is passed on
}

TEST(ErrorWindow, SenderThatCannotStartIsToldOnce)
{
    WindowRig r;
    // The command points at a file that does not exist.
    r.p.profile.WriteString(kErrorSenderSection, kErrorSenderKey, (r.dir / "no-such-sender").string() + " --now");
    r.progress().ShowErrorDialog(111026);
    // Two errors give only one box: the failed start is reported the first time only.
    r.progress().ShowErrorDialog(111026);
    const auto boxes = r.op.Of(Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("error sender"), std::string::npos);
    // The login file is still written although no sender runs.
    EXPECT_TRUE(fs::exists(r.dir / "error_login_COM5.txt"));
}

TEST(ErrorWindow, PlainOperatorConfirmsWithoutWaiting)
{
    WindowRig r;
    // SilentOperator answers at once, with no one to wait for.
    platform::SilentOperator plain;
    r.p.env.op = &plain;
    r.progress().OpenProgress();
    r.progress().ShowErrorDialog(801000);
    EXPECT_TRUE(fs::exists(r.dir / "error_login_COM5.txt"));
    EXPECT_EQ(WaitForFile(r.senderOut), (r.dir / "error_login_COM5.txt").string() + "\n");
}

TEST(SuccessWindow, ContinueFlagFromTheButtons)
{
    struct Case {
        int button;
        bool cont;
        int result;
    };
    const Case cases[] = {
        {kSuccessButtonContinue, true, platform::kIdCancel},
        {kSuccessButtonEnd, false, platform::kIdOk},
        {platform::kIdCancel, false, platform::kIdCancel}, // closed by its frame
    };
    for (const auto& c : cases) {
        WindowRig r;
        // Mode 1 with port index 2 shows COM3, placed in column 2 at 550 + 1 = 551.
        r.ctx->progress.SetCallerSource([] { return 1; }, [] { return 2; });
        r.op.answers = {c.button};
        CSuccessDialog dlg(r.progress(), "Upgrade OK");
        // Continue returns Cancel but sets m_bContinue; End returns OK; closing by the frame
        // returns Cancel without continuing.
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_EQ(dlg.m_bContinue, c.cont);
        const auto v = r.op.Of(Kind::SuccessWindow).at(0).success;
        EXPECT_EQ(v.title, "Success Download - COM3");
        EXPECT_EQ(v.portText, "COM3");
        EXPECT_EQ(v.result, "Upgrade OK");
        EXPECT_EQ(v.beeps, 1);
        EXPECT_EQ(v.placement.left, 551);
    }
}

TEST(SuccessWindow, SilentAndWindowlessRunsEnd)
{
    WindowRig r;
    // SilentOperatorUi picks End, so a flag set beforehand is cleared.
    SilentOperatorUi silent;
    r.p.env.op = &silent;
    CSuccessDialog dlg(r.progress(), "done");
    dlg.m_bContinue = true;
    dlg.DoModal();
    EXPECT_FALSE(dlg.m_bContinue);

    r.p.env.op = &r.op;
    // With noProgress no window is drawn, and the queued Continue is never read.
    r.ctx->shared.noProgress = true;
    r.op.answers = {kSuccessButtonContinue};
    CSuccessDialog none(r.progress(), "done");
    none.DoModal();
    EXPECT_FALSE(none.m_bContinue);
    EXPECT_TRUE(r.op.calls.empty());
}

TEST(SilentOperator, TakesTheAnswerThatChangesNothing)
{
    SilentOperatorUi op;
    // Each answer leaves things as they are: Cancel for OK/Cancel, No for Yes/No whatever icon
    // bits are added, OK when OK is the only button, and End for the success window.
    EXPECT_EQ(op.MessageBox("Erase?", "TN6200", platform::kMbOkCancel), platform::kIdCancel);
    EXPECT_EQ(op.MessageBox("Erase?", "TN6200", platform::kMbYesNo | platform::kMbIconError), platform::kIdNo);
    EXPECT_EQ(op.MessageBox("Done", "TN6200", platform::kMbOk), platform::kIdOk);
    EXPECT_EQ(op.ShowSuccessWindow({}), kSuccessButtonEnd);
    EXPECT_EQ(op.ShowErrorWindow({}), platform::kIdOk);
}

} // namespace
} // namespace tn6200
