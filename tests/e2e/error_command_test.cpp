// tn6200 error N: the texts and report of an error number, as text and as JSON.
#include "e2e/cli_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace tn6200::test {
namespace {

// The report must appear with single LF line ends and no CR anywhere, even though the error login
// file written on a job failure uses CRLF.
TEST(ErrorCommand, PrintsTheReportOfANumber)
{
    auto r = RunCli({"error", "111026"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Error Message Number : 111026\n\nLocation : 'EfsRead' Function in Upgrade\n\n"
                         "Contents : Can't read '<file>' file from EFS.\n\nError File Name : No File Name\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("DLL Version : "), std::string::npos);
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
}

TEST(ErrorCommand, JsonKeepsTheTextsAndTheReportALineEach)
{
    // --json comes after the number here and before it in the next test, so where the flag sits
    // does not matter.
    auto r = RunCli({"error", "405043", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"], 1);
    EXPECT_EQ(j["number"], 405043);
    EXPECT_EQ(j["location"], "'PRLDownloadProc' Function in PRL Download");
    EXPECT_EQ(j["contents"], "Can't write prl file to phone.");
    ASSERT_TRUE(j["report"].is_array());
    const auto& report = j["report"];
    // The report is an array holding one string per line with no line ends. std::find compares
    // each JSON element with the plain string.
    EXPECT_NE(std::find(report.begin(), report.end(), "Error File Name : <PRL file>"), report.end()) << report;
    EXPECT_NE(std::find(report.begin(), report.end(), "Contents : Can't write prl file to phone."), report.end())
        << report;
}

TEST(ErrorCommand, NumbersWithoutTextsAndBadInput)
{
    // 999 has no texts, yet the command still succeeds; only the location and contents keys are
    // left out.
    auto unknown = RunCli({"error", "--json", "999"});
    ASSERT_EQ(unknown.status, 0);
    const auto j = nlohmann::json::parse(unknown.out);
    EXPECT_FALSE(j.contains("location"));
    EXPECT_FALSE(j.contains("contents"));
    EXPECT_EQ(RunCli({"error", "abc"}).status, 2);
    EXPECT_EQ(RunCli({"error"}).status, 2);
    // This number is larger than a 32-bit integer holds, and it is refused as a usage error
    // (status 2), the same as text or a missing number.
    EXPECT_EQ(RunCli({"error", "99999999999"}).status, 2);
    // An --operator value the CLI does not accept fails the whole run with status 2, even though
    // the command after it is valid.
    EXPECT_EQ(RunCli({"--operator", "loud", "error", "1"}).status, 2);
}

} // namespace
} // namespace tn6200::test
