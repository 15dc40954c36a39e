// Port discovery on records the test hands in: names from the port map, the finishing of each
// entry, probing, and a listing that fails part way.
#include "support/rig.h"
#include "transport/port_discovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tn6200 {
namespace {

TEST(PortDiscovery, RecordsBecomeEntriesNamedByThePortMap)
{
    // The platform supplies a profile that holds the port map, and a lister whose records the test
    // sets directly. Each record gives a device path, a description, a USB flag and a name the
    // system already gave.
    test::TestPlatform p;
    // In the Ports section, each key is a port name and its value is a device path.
    p.profile.WriteString("Ports", "COM3", "/dev/ttyUSB0");
    p.portList.ports = {
        {"/dev/ttyUSB0", "TN6200 CDMA USB Modem", true, ""},
        {"/dev/ttyACM0", "Some Modem", true, ""},
        {"/dev/ttyS0", "", false, ""},
        // A system that names its ports itself (Windows): its name, whatever the port map says.
        {"\\\\.\\COM7", "TN6200 CDMA USB Modem", true, "COM7"},
    };
    // The array holds three entries before the call; EnumSerialPorts clears it and returns how
    // many entries it fills, here 4.
    CSerialPortArray ports(3); // emptied first
    ASSERT_EQ(EnumSerialPorts(ports, 0, p.env), 4);

    EXPECT_EQ(ports[0].strDevPath, "/dev/ttyUSB0");
    // The name comes from the map, and the friendly name is the description followed by that name
    // in parentheses.
    EXPECT_EQ(ports[0].strPortName, "COM3");
    EXPECT_EQ(ports[0].strFriendlyName, "TN6200 CDMA USB Modem (COM3)");
    EXPECT_EQ(ports[0].bUsbDevice, 1);
    EXPECT_EQ(ports[0].strPortDesc, "TN6200 CDMA USB Modem");

    // With no map entry and no given name, the friendly name is just the description.
    EXPECT_EQ(ports[1].strPortName, "");
    EXPECT_EQ(ports[1].strFriendlyName, "Some Modem");
    EXPECT_EQ(ports[1].strPortDesc, "Some Modem");

    EXPECT_EQ(ports[2].strFriendlyName, "");
    EXPECT_EQ(ports[2].bUsbDevice, 0);
    EXPECT_EQ(ports[2].strPortDesc, "");

    EXPECT_EQ(ports[3].strPortName, "COM7");
    EXPECT_EQ(ports[3].strFriendlyName, "TN6200 CDMA USB Modem (COM7)");
}

TEST(PortDiscovery, PortMapEntryThroughALink)
{
    const std::string dir = ::testing::TempDir() + "tn6200_ports";
    // remove_all clears whatever an earlier run left, so the link can be made again.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string dev = dir + "/ttyUSB7";
    std::ofstream(dev) << "";
    // The map points at the link, not the device, so a match needs the link resolved.
    std::filesystem::create_symlink(dev, dir + "/by-id-handset");
    platform::ProfileStore map;
    map.WriteString("Ports", "COM12", dir + "/by-id-handset");
    EXPECT_EQ(PortNameOfDevice(dev, &map), "COM12");
    // A device the map does not name gives an empty name, and so does a null map.
    EXPECT_EQ(PortNameOfDevice(dir + "/ttyUSB8", &map), "");
    EXPECT_EQ(PortNameOfDevice(dev, nullptr), "");
}

TEST(PortDiscovery, FinishingTheEntries)
{
    // Each case sets the friendly name, port name and description before FinishPortEntries, then
    // gives the friendly name and description expected after it.
    struct Case {
        std::string friendly, portName, desc;
        std::string wantFriendly, wantDesc;
    };
    const Case cases[] = {
        {"USB Modem (COM4)", "COM4", "", "USB Modem (COM4)", "USB Modem"},
        {"Modem (COM3) x", "", "", "Modem (COM3) x", "Modem (COM3) x"}, // ")" not at the end
        {"(COM3)", "", "", "(COM3)", "(COM3)"},                         // no " ("
        {" (COM3)", "", "", " (COM3)", " (COM3)"},                      // " (" at the start
        {"A (B) (COM3)", "", "", "A (B) (COM3)", "A (B) (COM3)"},        // first ")" is not the last
        {"", "COM5", "", "COM5", "COM5"},
        {"", "", "", "", ""},
        {"X (COM1)", "COM1", "Given", "X (COM1)", "Given"},
    };
    // In these cases a given description is kept, and an empty one is taken from the friendly
    // name. It is cut before the trailing parenthesised name only in the first case's shape, and
    // with no friendly name the port name fills both.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.friendly);
        CSerialPortArray ports(1);
        ports[0].strFriendlyName = c.friendly;
        ports[0].strPortName = c.portName;
        ports[0].strPortDesc = c.desc;
        test::FixedPortLister lister;
        FinishPortEntries(ports, 0, lister);
        EXPECT_EQ(ports[0].strFriendlyName, c.wantFriendly);
        EXPECT_EQ(ports[0].strPortDesc, c.wantDesc);
    }
}

TEST(PortDiscovery, ProbingDropsUnopenablePortsWithoutSkipping)
{
    test::TestPlatform p;
    for (const char* d : {"/dev/a", "/dev/b", "/dev/c", "/dev/d", "/dev/e"})
        p.portList.ports.push_back({d, "x", false, ""});
    // b and c are adjacent, so dropping b must not skip checking c, and e is the last record.
    p.portList.unopenable = {"/dev/b", "/dev/c", "/dev/e"};
    CSerialPortArray ports;
    // Probe flag 0 lists everything without opening anything; 1 opens each port and keeps only
    // those that open, in their listed order.
    EXPECT_EQ(EnumSerialPorts(ports, 0, p.env), 5); // no probe: all listed
    ASSERT_EQ(EnumSerialPorts(ports, 1, p.env), 2);
    EXPECT_EQ(ports[0].strDevPath, "/dev/a");
    EXPECT_EQ(ports[1].strDevPath, "/dev/d");
}

TEST(PortDiscovery, FailureKeepsWhatWasGathered)
{
    test::TestPlatform p;
    p.portList.ports = {{"/dev/a", "A", false, ""}, {"/dev/b", "", false, ""}, {"/dev/c", "C", false, ""}};
    // With failAfter set to 2, the lister hands over two records and then fails with this text.
    p.portList.failure = "sp_list_ports failed. (err=5)";
    p.portList.failAfter = 2;
    CSerialPortArray ports;
    try {
        EnumSerialPorts(ports, 1, p.env);
        FAIL() << "no error raised";
    } catch (const SerialPortError& e) {
        // The SerialPortError carries the lister's text unchanged.
        EXPECT_STREQ(e.what(), "sp_list_ports failed. (err=5)");
    }
    // The two records gathered before the failure stay in the array.
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[1].strDevPath, "/dev/b");

    // Without a lister the call returns 0 and still clears the entries left from the previous
    // call.
    p.env.portLister = nullptr;
    EXPECT_EQ(EnumSerialPorts(ports, 0, p.env), 0);
    EXPECT_TRUE(ports.empty());
}

} // namespace
} // namespace tn6200
