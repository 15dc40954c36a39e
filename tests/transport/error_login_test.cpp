// The error login file: for its user only, never written through a link planted at its name,
// in the configuration folder when the module's folder cannot take it, and without the service
// programming code in its frames.
#include "nv/nv_backup.h"
#include "nv/nv_record.h"
#include "support/rig.h"
#include "tn6200/dadared.h"
#include "transport/hdlc.h"
#include "transport/service_code_mask.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tn6200 {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

mode_t ModeOf(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

struct Messages : platform::Operator {
    std::vector<std::string> texts;
    int MessageBox(std::string_view text, std::string_view, unsigned) override
    {
        texts.emplace_back(text);
        return platform::kIdOk;
    }
};

TEST(ErrorLoginFile, ForItsUserOnlyAndNeverThroughALink)
{
    test::TempDir dir;
    test::TestPlatform p;
    p.env.modulePath = dir.File("TN6200.so");
    const std::string victim = dir.File("victim.txt");
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, dir.File("error_login_COM1.txt"));
    fs::create_symlink(dir.File("planted.txt"), dir.File("error_login_COM2.txt")); // dangling

    const mode_t umaskBefore = ::umask(0);
    DADAred link(&p.env);
    std::string first, second;
    EXPECT_EQ(link.MakeErrorLoginFile("E", 0, &first), 1);
    EXPECT_EQ(link.MakeErrorLoginFile("E", 1, &second), 1);
    ::umask(umaskBefore);

    EXPECT_EQ(first, dir.File("error_login_COM1.txt"));
    EXPECT_EQ(second, dir.File("error_login_COM2.txt"));
    EXPECT_EQ(test::ReadFileText(victim), "keep me");
    EXPECT_FALSE(fs::exists(dir.File("planted.txt")));
    for (const auto& path : {first, second}) {
        EXPECT_FALSE(fs::is_symlink(path)) << path;
        EXPECT_EQ(ModeOf(path), 0600u) << path;
        EXPECT_EQ(test::ReadFileText(path).rfind("MODEL : TN6200\r\n", 0), 0u) << path;
    }
}

TEST(ErrorLoginFile, UnwritableModuleFolderFallsBackToTheConfigurationFolder)
{
    test::TempDir dir;
    std::ofstream(dir.File("plain-file")) << "x";
    test::TestPlatform p;
    Messages op;
    p.env.op = &op;
    DADAred link(&p.env);

    // A module folder that cannot hold files (a missing folder, a file in place of a folder).
    for (const std::string& module : {dir.File("missing/TN6200.so"), dir.File("plain-file/TN6200.so")}) {
        op.texts.clear();
        test::ScopedHome home(dir.File("home"));
        p.env.modulePath = module;
        std::string path;
        EXPECT_EQ(link.MakeErrorLoginFile("E", 2, &path), 1) << module;
        EXPECT_EQ(path, dir.File("home/error_login_COM3.txt"));
        EXPECT_EQ(ModeOf(path), 0600u);
        ASSERT_EQ(op.texts.size(), 1u);
        EXPECT_NE(op.texts[0].find(path), std::string::npos) << "the operator is told where: " << op.texts[0];
        fs::remove(path);
    }

    // Neither folder can hold it: the file is not made, and that is told.
    op.texts.clear();
    test::ScopedHome home(dir.File("plain-file/home"));
    p.env.modulePath = dir.File("missing/TN6200.so");
    std::string path = "unchanged";
    EXPECT_EQ(link.MakeErrorLoginFile("E", 0, &path), 0);
    EXPECT_EQ(path, "unchanged");
    EXPECT_EQ(op.texts, std::vector<std::string>{"can't make login file"});
}

// The tokens of a frame text ("RX : " and blank-separated pairs, line breaks ignored).
std::string Tokens(const std::string& text)
{
    std::string out;
    std::istringstream in(text.substr(5));
    std::string t;
    while (in >> t)
        out += (out.empty() ? "" : " ") + t;
    return out;
}

std::string LogText(const Bytes& wire)
{
    Bytes record{'R', 'X', ' ', ':', ' '};
    record.insert(record.end(), wire.begin(), wire.end());
    return DADAred().StrToBin(record.data(), static_cast<int>(record.size()));
}

TEST(ServiceCodeMask, CodeAndCheckBytesOfTheCodeFramesOnly)
{
    const Bytes digits{'2', '7', '1', '8', '2', '8'};
    auto with = [&](Bytes head, Bytes tail = {}) {
        head.insert(head.end(), digits.begin(), digits.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return hdlc::Encode(head);
    };
    auto flagged = [](Bytes wire) {
        wire.insert(wire.begin(), {0x7E, 0x7E});
        return wire;
    };
    struct Case {
        const char* what;
        Bytes wire;
        const char* masked; // nullptr: the text stays as it is
    };
    const Case cases[] = {
        {"code read", with({0x11, 0x17, 0x00, 0x06}), "11 17 00 06 ** ** ** ** ** ** ** ** 7E"},
        {"after leading flags", flagged(with({0x11, 0x17, 0x00, 0x06})),
         "7E 7E 11 17 00 06 ** ** ** ** ** ** ** ** 7E"},
        // An escaped byte before the code moves it one place along the wire.
        {"escaped selector", with({0x11, 0x7E, 0x00, 0x06}), "11 7D 5E 00 06 ** ** ** ** ** ** ** ** 7E"},
        {"code request echoed", with({0x41}), "41 ** ** ** ** ** ** ** ** 7E"},
        {"code answer", hdlc::Encode({0x41, 0x01}), nullptr},
        {"other command", with({0x12, 0x17, 0x00, 0x06}), nullptr},
        {"short code read", hdlc::Encode({0x11, 0x17}), nullptr},
    };
    for (const auto& c : cases) {
        const std::string text = LogText(c.wire);
        const std::string out = MaskServiceCode(text);
        if (c.masked == nullptr) {
            EXPECT_EQ(out, text) << c.what;
            continue;
        }
        EXPECT_EQ(Tokens(out), c.masked) << c.what;
        EXPECT_EQ(out.size(), text.size()) << "line breaks stay: " << c.what;
    }
    EXPECT_EQ(MaskServiceCode("not a frame 11 17 00 06 32 37"), "not a frame 11 17 00 06 32 37");
    EXPECT_EQ(MaskServiceCode("RX :  11 1"), "RX :  11 1");
}

// An unlock against the handset with a known code: the file shows neither the code nor the
// check bytes that would give it away, and the handset's verdict stays readable.
TEST(ServiceCodeMask, UnlockLeavesNoDigitOfTheCodeInTheFile)
{
    sim::HandsetConfig cfg;
    cfg.spc = "271828";
    test::ContextRig r(cfg);
    test::TempDir dir;
    r.p.env.modulePath = dir.File("TN6200.so");
    auto& link = r.Link();
    ASSERT_EQ(link.OpenPort(0), 1);
    ASSERT_EQ(link.SendSpc(), 1);
    ASSERT_EQ(link.Spc(), "271828");
    ASSERT_TRUE(r.Handset().State().security.spcUnlocked);

    const std::string path = r.ctx.progress.hooks.writeLoginFile("Location : x", 0);
    ASSERT_FALSE(path.empty());
    const std::string text = test::ReadFileText(path);
    std::vector<std::string> frames;
    for (std::size_t at = text.find("RX : "); at != std::string::npos; at = text.find("RX : ", at + 1))
        frames.push_back(Tokens(text.substr(at, text.find("RX : ", at + 1) - at)));
    ASSERT_EQ(frames.size(), 2u) << text;
    EXPECT_EQ(frames[0], "11 17 00 06 ** ** ** ** ** ** ** ** 7E");
    EXPECT_EQ(frames[1].substr(0, 5), "41 01");
    EXPECT_EQ(text.find("32 37 31 38 32 38"), std::string::npos);
}

// Every whitespace-separated token of a text, joined by one blank.
std::string AllTokens(const std::string& text)
{
    std::istringstream in(text);
    std::string out, t;
    while (in >> t)
        out += (out.empty() ? "" : " ") + t;
    return out;
}

// After reads of secret items and a write the handset refused (its answer echoes the value), the
// error login file holds none of their values; the frame log itself did hold them.
TEST(ErrorLoginFile, NoSecretItemValueInTheFile)
{
    sim::HandsetConfig cfg;
    cfg.nvFaults.push_back({466, sim::NvFault::Op::Write, 7, false});
    test::ContextRig r(cfg);
    test::TempDir dir;
    r.p.env.modulePath = dir.File("TN6200.so");
    auto& link = r.Link();
    ASSERT_EQ(link.OpenPort(0), 1);
    ASSERT_EQ(link.SendSpc(), 1);
    struct Secret {
        int item;
        int index;
    };
    const Secret secrets[] = {{466, 0}, {889, 0}, {906, kNvNoIndex}, {25, 0}, {85, kNvNoIndex}};
    CNVBackup& nv = r.ctx.nvBackup;
    for (const auto& s : secrets)
        ASSERT_EQ(nv.NvRead(s.item, s.index, "secret"), 1) << s.item;
    EXPECT_EQ(nv.NvWrite(466, 0, "NV_DS_MIP_SS_USER_PROF_I"), 0) << "refused";

    const std::string path = r.ctx.progress.hooks.writeLoginFile("Location : x", 0);
    ASSERT_FALSE(path.empty());
    const std::string file = AllTokens(test::ReadFileText(path));
    std::string logged;
    for (const auto& line : link.m_Comm.m_PacketQue)
        logged += " " + line;
    logged = AllTokens(logged);
    for (const auto& s : secrets) {
        SCOPED_TRACE(s.item);
        NvDataField field;
        ASSERT_TRUE(nv.Record().Pack(s.item, s.index, field));
        // Four value bytes in a row as the frame log writes them (no byte the framing escapes).
        const std::size_t first = NvItemIndexKind(s.item) == NvIndexKind::kNone ? 0 : 1;
        std::string value;
        for (std::size_t at = first; at + 4 <= field.size() && value.empty(); ++at) {
            bool plain = field[at] != 0 || field[at + 1] != 0;
            for (std::size_t b = at; b < at + 4; ++b)
                plain = plain && field[b] != 0x7D && field[b] != 0x7E;
            if (!plain)
                continue;
            char hex[16];
            for (std::size_t b = at; b < at + 4; ++b) {
                std::snprintf(hex, sizeof hex, "%02X", field[b]);
                value += (value.empty() ? "" : " ") + std::string(hex);
            }
        }
        ASSERT_FALSE(value.empty());
        EXPECT_NE(logged.find(value), std::string::npos) << "the frame log held " << value;
        EXPECT_EQ(file.find(value), std::string::npos) << value << " in " << file;
    }
}

TEST(ErrorLoginFile, NoWritableFolderGivesZero)
{
    test::TempDir dir;
    std::ofstream(dir.File("plain-file")) << "x";
    test::ScopedHome home(dir.File("plain-file/home"));
    test::TestPlatform p;
    p.env.modulePath = "/nonexistent-folder/sub/libTN6200.so";
    DADAred link(&p.env);
    EXPECT_EQ(link.MakeErrorLoginFile("E", 0), 0);
}

} // namespace
} // namespace tn6200
