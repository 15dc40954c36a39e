// What a run says besides its result: progress lines in a log, -q and -v, the questions answered
// without the operator (and with --yes), and -p auto.
#include "e2e/cli_support.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

namespace tn6200::test {
namespace {

const std::string kCarrier = TN6200_CARRIER_DIR;

// The percentages of the progress lines in a log.
std::vector<int> Percentages(const std::string& err)
{
    static const std::regex line(" \\| ([0-9]{1,3})%( \\||$)");
    std::vector<int> out;
    std::istringstream in(err);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (std::regex_search(l, m, line))
            out.push_back(std::stoi(m[1]));
    }
    return out;
}

TEST(RunOutput, ProgressLinesInALogAndQuietAndVerbose)
{
    TempDir dir;
    SimProcess sim({"--time-scale", "0.05"});
    ASSERT_FALSE(sim.Device().empty());
    // stderr is a pipe here, as a log file is.
    const auto r = RunCli({"--time-scale", "0.05", "nv", "backup", "-p", sim.Device(), "--out", dir.File("a.bak")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto seen = Percentages(r.err);
    const std::set<int> distinct(seen.begin(), seen.end());
    EXPECT_GE(distinct.size(), 5u) << r.err; // a line per tenth of the read
    EXPECT_TRUE(distinct.count(100) == 1 || distinct.count(90) == 1) << r.err;

    const auto quiet = RunCli({"-q", "--time-scale", "0.05", "nv", "backup", "-p", sim.Device(), "--out",
                               dir.File("b.bak")});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_TRUE(Percentages(quiet.err).empty()) << quiet.err;
    EXPECT_NE(quiet.out.find("result: 1\n"), std::string::npos) << quiet.out;

    const auto verbose = RunCli({"--time-scale", "0.05", "nv", "read", "-v", "-p", sim.Device(), "0"});
    EXPECT_EQ(verbose.status, 0) << verbose.err;
    EXPECT_NE(verbose.err.find("[debug] "), std::string::npos) << verbose.err;
}

TEST(RunOutput, QuestionsAnsweredWithoutTheOperatorAreListed)
{
    // A handset without calibration data: the script job asks whether to go on.
    SimProcess sim({"--time-scale", "0.01", "--uncalibrated"});
    ASSERT_FALSE(sim.Device().empty());
    const struct {
        std::vector<std::string> extra;
        std::string answer;
        std::string by;
        bool succeeds;
    } cases[] = {
        {{}, "Cancel", "nobody to ask", false},
        {{"--yes"}, "OK", "--yes", true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--time-scale", "0.01"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.insert(args.end(), {"script", "run", "--calibration-check", "--placeholder-keys", "--json", "-p", sim.Device(),
                                 kCarrier + "/carrier.scr"});
        const auto r = RunCli(args);
        EXPECT_EQ(r.status == 0, c.succeeds) << r.out << r.err;
        const auto j = nlohmann::json::parse(r.out.substr(0, r.out.find('\n')), nullptr, false);
        ASSERT_TRUE(j.contains("answers")) << r.out;
        ASSERT_EQ(j["answers"].size(), 1u) << r.out;
        EXPECT_EQ(j["answers"][0]["answer"], c.answer);
        EXPECT_EQ(j["answers"][0]["by"], c.by);
        EXPECT_NE(j["answers"][0]["question"].get<std::string>().find("Cal data is not found!!"), std::string::npos);
    }
    // The text outcome says it too.
    const auto text = RunCli({"--time-scale", "0.01", "script", "run", "--calibration-check", "--placeholder-keys", "-p", sim.Device(),
                              kCarrier + "/carrier.scr"});
    EXPECT_NE(text.out.find("answer: Cancel (nobody to ask): Cal data is not found!! Do you want to continue!!"),
              std::string::npos)
        << text.out;
}

TEST(RunOutput, AutomaticPortRefusedWithoutAHandsetPort)
{
    // A pseudo-terminal is no USB handset: with no handset plugged in there is nothing to take.
    SimProcess sim;
    const auto r = RunCli({"dm", "-p", "auto", "--json"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("-p auto: no port looks like a handset's"), std::string::npos) << r.err;
}

} // namespace
} // namespace tn6200::test
