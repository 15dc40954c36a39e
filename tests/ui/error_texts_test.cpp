// Error numbers to texts: the two tables, the message text, the report, the windows' places.
#include "ui/error_dialog.h"
#include "ui/error_texts.h"
#include "ui/success_dialog.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

namespace tn6200 {
namespace {

// One row: a message number with its expected location and contents texts.
struct MessageCase {
    int number;
    const char* location;
    const char* contents;
};

TEST(ErrorTexts, MessageTextByLocationAndDetail)
{
    // A number splits into a location, rounded down to a multiple of 1000, and a detail, its last
    // three digits. For example, 111026 is location 111000 in Upgrade with detail 26, the EFS read
    // failure. Detail texts that name a file take the last failing file; 0, negative numbers and
    // the extremes of int give no texts.
    const MessageCase cases[] = {
        {111026, "'EfsRead' Function in Upgrade", "Can't read 'pim/a%s%n.dat' file from EFS."},
        {801000, "'ChangeToDM' Function in Memory Transfer", ""},
        {111025, "'EfsRead' Function in Upgrade", "Can't get file index from 'pim/a%s%n.dat' folder."},
        {114028, "'EfsWrite' Function in Upgrade", "Can't write 'pim/a%s%n.dat' file to EFS."},
        {26, "", "Can't read 'pim/a%s%n.dat' file from EFS."}, // no location below 1000
        {999, "", ""},
        {101040, "'ChangeToDM' Function in Upgrade", ""}, // 40 has no text
        {101013, "'ChangeToDM' Function in Upgrade", ""},
        {101056, "'ChangeToDM' Function in Upgrade", ""},
        {999002, "", "Can't Change DM mode."},            // location without a row
        {701002, "''ChangeToDM' Function in NV Edit", "Can't Change DM mode."},
        {404032, "'SPCWrite' Function in PRL Download", "Can't erase flash memroy"},
        {305046, "'ScriptDownProcess' Function in SCR Download", "Can't open Scr file"},
        // The two numbers with rows of their own show them, not detail texts 1 and 2.
        {305001, " 'ModeReset while Brew process' Function in SCR Download", ""},
        {305002, " MOD RC Write Key Error", ""},
        {-26, "", ""},
        {INT_MIN, "", ""},
        {INT_MAX, "", ""},
        {0, "", ""},
        {1, "", ""},
    };
    ErrorTextSources sources;
    sources.lastFailingFile = "pim/a%s%n.dat"; // put in as it stands, never used as a format
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(LocationText(c.number), c.location);
        EXPECT_EQ(DetailText(c.number, sources), c.contents);
        // MessageText always joins the two parts with a blank line between them, even when both
        // are empty.
        EXPECT_EQ(MessageText(c.number, sources),
                  std::string("Location : ") + c.location + "\r\n\r\nContents : " + c.contents);
    }
}

TEST(ErrorTexts, ListCodesJoinTheProcessWideListsWithoutSeparators)
{
    // Script error lines carry their own CRLF and NV names do not, so the NV names run together.
    const std::vector<std::string> errors{"Line 3 : unknown item\r\n", "Line 9 : bad value\r\n"};
    const std::vector<std::string> failed{"NV 0x0102", "NV 0x0203"};
    // The aggregate order is script errors, failed NV items, then two fields left empty.
    ErrorTextSources sources{&errors, &failed, {}, {}};
    EXPECT_EQ(DetailText(305050, sources), "Line 3 : unknown item\r\nLine 9 : bad value\r\n");
    EXPECT_EQ(DetailText(102053, sources), "NV 0x0102NV 0x0203");
    // With no lists given, codes 50 and 53 have nothing to show.
    EXPECT_EQ(DetailText(50, ErrorTextSources{}), "");
    EXPECT_EQ(DetailText(53, ErrorTextSources{}), "");
}

TEST(ErrorTexts, LineCauseFollowsTheDetailText)
{
    ErrorTextSources sources;
    sources.lineCause = "handset disconnected (/dev/ttyUSB0: Input/output error)";
    // A line cause follows the detail text, joined by " - ".
    EXPECT_EQ(DetailText(405042, sources),
              "Can't write prl file to phone. - handset disconnected (/dev/ttyUSB0: Input/output error)");
    // A code without a text shows the cause alone; the number and its location stay.
    EXPECT_EQ(MessageText(801000, sources), "Location : 'ChangeToDM' Function in Memory Transfer\r\n\r\n"
                                            "Contents : handset disconnected (/dev/ttyUSB0: Input/output error)");
}

TEST(ErrorTexts, TablesAreWhole)
{
    std::set<int> seen;
    // Location rows must have no code twice, must each be a whole multiple of 1000 apart from the
    // two rows of their own, and must have no empty text.
    for (const auto& row : LocationTable()) {
        EXPECT_TRUE(seen.insert(row.code).second) << "duplicate " << row.code;
        EXPECT_TRUE(row.code % 1000 == 0 || row.code == 305001 || row.code == 305002) << row.code;
        EXPECT_NE(std::string(row.text), "");
    }
    EXPECT_EQ(LocationTable().size(), 70u);
    const std::set<int> without{12, 13, 16, 17, 18, 19, 40, 50, 53};
    // Details 2 to 55 have text except the codes in without; passing {} gives no lists and no
    // cause, so codes 50 and 53 are empty here too.
    for (int code = 2; code <= 55; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(DetailText(code, {}).empty(), without.count(code) == 1);
    }
    EXPECT_EQ(DetailTable().size(), 48u); // with 70 (no key files) and 71 (another handset)
}

TEST(ErrorTexts, LocationCodeRoundsDown)
{
    // LocationCodeOf rounds toward negative infinity, so -1 goes to -1000, not 0. INT_MIN rounds
    // to a value below the int range, so the result is compared as a long long.
    EXPECT_EQ(LocationCodeOf(111026), 111000);
    EXPECT_EQ(LocationCodeOf(999), 0);
    EXPECT_EQ(LocationCodeOf(-1), -1000);
    EXPECT_EQ(LocationCodeOf(INT_MIN), -2147484000LL);
}

TEST(ErrorReport, FileNameByLocation)
{
    // The image, PRL and script file names, in that order.
    const ErrorReportFiles files{"/img/TN6200Q7.bin", "/prl/home.prl", "/scr/site.scr"};
    // The number picks the file. These cases expect the image for locations such as 103000 and
    // 602000, the PRL file for 118000 and 405000, and the script for 115000 and 305050; 111026,
    // 999 and 101002 get "No File Name".
    const std::pair<int, const char*> cases[] = {
        {103005, "/img/TN6200Q7.bin"}, {112009, "/img/TN6200Q7.bin"}, {204015, "/img/TN6200Q7.bin"},
        {602000, "/img/TN6200Q7.bin"}, {106042, "/prl/home.prl"},     {118000, "/prl/home.prl"},
        {405000, "/prl/home.prl"},     {405043, "/prl/home.prl"},     {108046, "/scr/site.scr"},
        {115000, "/scr/site.scr"},     {305050, "/scr/site.scr"},     {308000, "/scr/site.scr"},
        {506002, "/scr/site.scr"},     {111026, "No File Name"},      {999, "No File Name"},
        {101002, "No File Name"},
    };
    for (const auto& [number, name] : cases)
        EXPECT_EQ(ReportFileName(number, files), name) << number;
}

TEST(ErrorReport, FiveParts)
{
    ErrorTextSources sources;
    sources.lastFailingFile = "sch/1.dat";
    const auto message = MessageText(111026, sources);
    // Empty files give "No File Name". The report joins the number, the message, the file name,
    // the software version and the last argument as the DLL version, separated by CRLFs as shown.
    EXPECT_EQ(ErrorReport(111026, message, {}, "TN6200Q7", "0.1.0"),
              "Error Message Number : 111026\r\n\r\n"
              "Location : 'EfsRead' Function in Upgrade\r\n\r\n"
              "Contents : Can't read 'sch/1.dat' file from EFS.\r\n\r\n"
              "Error File Name : No File Name\r\n"
              "\r\nSoftware Version : TN6200Q7\r\n"
              "\r\nDLL Version : 0.1.0\r\n");
}

struct PlaceCase {
    int mode, port, left, top, width;
};

TEST(ErrorWindow, PlacedByPortInModesZeroAndOne)
{
    // The expected places fit a grid of three columns, each a window width wide and 200 high per
    // row. The port is taken modulo 10, and a zero coordinate is shown as 1. Port 4 is column 1,
    // row 1, so (315, 200); port 0 is (1, 1); port 9 is column 0, row 3, so (1, 600). Windows are
    // 315 wide in mode 0 and 275 in mode 1.
    const PlaceCase cases[] = {
        {0, 4, 315, 200, 315}, {0, 0, 1, 1, 315},   {0, 2, 630, 1, 315},  {0, 9, 1, 600, 315},
        {1, 5, 550, 200, 275}, {1, 7, 275, 400, 275}, {0, 14, 315, 200, 315}, // 14 wraps like 4
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " port " << c.port);
        const auto p = PlaceErrorWindow(c.mode, c.port);
        EXPECT_FALSE(p.centred);
        EXPECT_TRUE(p.topmost);
        EXPECT_EQ(p.left, c.left);
        EXPECT_EQ(p.top, c.top);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, 200);
    }
    // Any mode other than 0 and 1 centres the window.
    EXPECT_TRUE(PlaceErrorWindow(2, 4).centred);
    EXPECT_TRUE(PlaceErrorWindow(-1, 4).centred);
    // The two extra arguments are the screen width and height. Port 8 lands at (630, 400), and
    // each coordinate past the screen is brought back by the screen's size: 630 − 600 = 30 and 400
    // − 300 = 100.
    const auto small = PlaceErrorWindow(0, 8, 600, 300); // (630, 400) on a 600 x 300 screen
    EXPECT_EQ(small.left, 30);
    EXPECT_EQ(small.top, 100);
}

TEST(SuccessWindow, PlacedByPortInModesZeroAndOne)
{
    // The success places fit four columns, offset by 10 in mode 0 and by 1 in mode 1. Mode 0 port
    // 5 is column 1, row 1, so (315 + 10, 200 + 10); mode 1 port 3 is column 3, row 0, so (825 +
    // 1, 0 + 1).
    const PlaceCase cases[] = {
        {0, 0, 10, 10, 315}, {0, 5, 325, 210, 315}, {1, 5, 276, 201, 275}, {1, 3, 826, 1, 275},
        {0, 30, 640, 330, 315}, // (640, 1410) wrapped to the screen
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " port " << c.port);
        const auto p = PlaceSuccessWindow(c.mode, c.port);
        EXPECT_FALSE(p.centred);
        EXPECT_EQ(p.left, c.left);
        EXPECT_EQ(p.top, c.top);
        EXPECT_EQ(p.width, c.width);
    }
    EXPECT_TRUE(PlaceSuccessWindow(4, 0).centred);
}

} // namespace
} // namespace tn6200
