// The COM port: names, settings tables, the profile and the open/close life of a port.
#include "support/rig.h"
#include "tn6200/comm_port.h"

#include <gtest/gtest.h>

namespace tn6200 {
namespace {

// PortName turns a zero-based index into a port name: indices 0 to 8 give the short COMn form, 9
// to 255 the device-namespace form, and anything outside 0..255 gives an empty string. For
// example, index 9 becomes COM10.
TEST(PortNames, ShortFormToCom9ThenDeviceNamespace)
{
    EXPECT_EQ(CCommPort::PortName(0), "COM1");
    EXPECT_EQ(CCommPort::PortName(8), "COM9");
    EXPECT_EQ(CCommPort::PortName(9), "\\\\.\\COM10");
    EXPECT_EQ(CCommPort::PortName(255), "\\\\.\\COM256");
    EXPECT_EQ(CCommPort::PortName(256), "");
    EXPECT_EQ(CCommPort::PortName(-1), "");
}

// Each lookup returns a value's position in its settings table, or -1 when the value is not
// listed. 19201 is no table rate, and PortIndexOf accepts only 0..255.
TEST(SettingsTables, ReverseLookups)
{
    EXPECT_EQ(CCommPort::BaudIndex(38400), 9);
    EXPECT_EQ(CCommPort::BaudIndex(115200), 12);
    EXPECT_EQ(CCommPort::BaudIndex(19201), -1);
    EXPECT_EQ(CCommPort::DataBitsIndex(8), 4);
    EXPECT_EQ(CCommPort::DataBitsIndex(9), -1);
    EXPECT_EQ(CCommPort::ParityIndex(4), 4);
    EXPECT_EQ(CCommPort::StopBitsIndex(2), 2);
    EXPECT_EQ(CCommPort::PortIndexOf(255), 255);
    EXPECT_EQ(CCommPort::PortIndexOf(256), -1);
}

TEST(Profile, NoSectionGivesTheConstructionDefaults)
{
    test::TestPlatform p;
    CCommPort port(&p.env);
    // These fields are set away from their defaults first, so the checks show that LoadSettings
    // with no profile section restores every default.
    port.m_Settings.dwBaudRate = 110;
    port.m_Settings.bXonXoff = 0;
    port.LoadSettings();
    EXPECT_EQ(port.m_Settings.dwBaudRate, 38400u);
    EXPECT_EQ(port.m_Settings.byDataBits, 8);
    EXPECT_EQ(port.m_Settings.byParity, 0);
    EXPECT_EQ(port.m_Settings.byStopBits, 0);
    EXPECT_EQ(port.m_Settings.nPort, 0);
    EXPECT_EQ(port.m_Settings.bRtsCts, 1);
    EXPECT_EQ(port.m_Settings.bXonXoff, 1);
    EXPECT_EQ(port.m_Settings.bDtrDsr, 1);
}

TEST(Profile, SaveWritesIndicesAndAnUnknownBaudAsMinusOne)
{
    test::TestPlatform p;
    CCommPort port(&p.env);
    // The profile holds table indices, not raw values: 115200 is saved as its BaudIndex 12, and
    // the port as index 4.
    port.m_Settings.dwBaudRate = 115200;
    port.SelectPort(4);
    port.SaveSettings();
    EXPECT_EQ(p.profile.GetInt("CommPort Settings", "BaudRate", 0), 12);
    EXPECT_EQ(p.profile.GetInt("CommPort Settings", "Port", 0), 4);
    // 19201 has no table entry, so its index -1 is written as it stands.
    port.m_Settings.dwBaudRate = 19201;
    port.SaveSettings();
    EXPECT_EQ(p.profile.GetInt("CommPort Settings", "BaudRate", 0), -1);
    // Loading back: the saved values, or the defaults where the saved index is outside its table.
    CCommPort other(&p.env);
    // The stored BaudRate of -1 lies outside the table, so loading falls back to 38400, while the
    // valid Port 4 is kept.
    other.LoadSettings();
    EXPECT_EQ(other.m_Settings.dwBaudRate, 38400u);
    EXPECT_EQ(other.m_Settings.nPort, 4);
}

TEST(Profile, ValuesOutsideTheirTablesAreRejected)
{
    test::TestPlatform p;
    // Every numeric entry here lies outside its table, so each falls back to its default. RTSCTS,
    // written as the text "0", is still read as 0.
    p.profile.WriteInt("CommPort Settings", "BaudRate", 15);
    p.profile.WriteInt("CommPort Settings", "DataBits", 7);
    p.profile.WriteInt("CommPort Settings", "Parity", -3);
    p.profile.WriteInt("CommPort Settings", "Port", 300);
    p.profile.WriteInt("CommPort Settings", "StopBits", 3);
    p.profile.WriteString("CommPort Settings", "RTSCTS", "0");
    CCommPort port(&p.env);
    port.LoadSettings();
    EXPECT_EQ(port.m_Settings.dwBaudRate, 38400u);
    EXPECT_EQ(port.m_Settings.byDataBits, 8);
    EXPECT_EQ(port.m_Settings.byParity, 0);
    EXPECT_EQ(port.m_Settings.nPort, 0);
    EXPECT_EQ(port.m_Settings.byStopBits, 0);
    EXPECT_EQ(port.m_Settings.bRtsCts, 0);
}

TEST(OpenClose, OpenTwiceLeavesTheOpenPortAlone)
{
    test::TestPlatform p;
    // The scripted line sits at port index 2, the index selected below.
    test::ScriptedLine line(p, 2);
    CCommPort port(&p.env);
    port.SelectPort(2);
    ASSERT_EQ(port.Open(), 1);
    EXPECT_TRUE(line.line.Dtr());
    EXPECT_EQ(line.line.PcSettings().baud, 38400u);
    // A second Open on an open port returns 0 and leaves the line alone, so the line's open count
    // stays at one.
    EXPECT_EQ(port.Open(), 0);
    EXPECT_EQ(port.IsOpen(), 1);
    EXPECT_EQ(line.line.OpenCount(), 1);
    // Close both closes the line and drops DTR.
    port.Close();
    EXPECT_FALSE(line.line.IsOpen());
    EXPECT_FALSE(line.line.Dtr());
}

TEST(OpenClose, UnopenablePortSetsTheFailureFlagWithAReason)
{
    test::TestPlatform p;
    test::ScriptedLine line(p, 0);
    // A failed Open returns 0, sets m_bOpenFailed and leaves a reason. For index 7 the reason
    // names COM8, because names are one-based.
    line.line.SetOpenFails(true);
    CCommPort port(&p.env);
    EXPECT_EQ(port.Open(), 0);
    EXPECT_EQ(port.m_bOpenFailed, 1);
    EXPECT_FALSE(port.OpenError().empty());
    port.SelectPort(7); // nothing attached there
    EXPECT_EQ(port.Open(), 0);
    EXPECT_NE(port.OpenError().find("COM8"), std::string::npos);
}

TEST(ReadWrite, EmptyQueueReadsNothingAndDtrHandshakeIsLeftAlone)
{
    test::TestPlatform p;
    test::ScriptedLine line(p);
    CCommPort port(&p.env);
    ASSERT_EQ(port.Open(), 1);
    std::uint8_t buf[8];
    // ReadAvailable returns only what is queued, capped at the length asked for. Of three bytes
    // sent, a read of 2 takes two and the next read takes the last one.
    EXPECT_EQ(port.ReadAvailable(buf, 8), 0);
    line.Send({1, 2, 3});
    EXPECT_EQ(port.ReadAvailable(buf, 2), 2);
    EXPECT_EQ(port.ReadAvailable(buf, 8), 1);
    // With DTR under handshake control, SetDtr(0) returns 2 and leaves DTR raised.
    port.m_dcb.fDtrControl = COMM_DCB::kDtrHandshake;
    EXPECT_EQ(port.SetDtr(0), 2);
    EXPECT_TRUE(line.line.Dtr());
    const std::uint8_t out[] = {9, 8};
    // Both bytes go out in a single write on the line.
    EXPECT_EQ(port.Write(out, 2), 2);
    ASSERT_EQ(line.writes.size(), 1u);
}

} // namespace
} // namespace tn6200
