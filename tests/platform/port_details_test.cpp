// What the port list adds about a port: its USB ids, serial number, driver and stable name, and
// whether it looks like a handset's; and the automatic choice of the one handset's port.
#include "platform/port_details.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tn6200::platform {
namespace {

namespace fs = std::filesystem;

// A device tree with one USB serial port (ttyUSB3, a product named as given, driver "option")
// and its /dev/serial/by-id link; and a port of no USB device (ttyS0).
struct Tree {
    test::TempDir dir;
    std::string sys = dir.File("sys");
    std::string byId = dir.File("by-id");
    std::string usbNode = dir.File("dev/ttyUSB3");
    std::string plainNode = dir.File("dev/ttyS0");
    explicit Tree(const std::string& product)
    {
        const fs::path usb = fs::path(sys) / "devices/usb1/1-1";
        Put(usb / "idVendor", "1d6b\n");
        Put(usb / "idProduct", "3197\n");
        Put(usb / "serial", "SN0042\n");
        Put(usb / "product", product + "\n");
        fs::create_directories(usb / "1-1:1.0/ttyUSB3");
        fs::create_directories(fs::path(sys) / "bus/usb-serial/drivers/option");
        fs::create_symlink(fs::path(sys) / "bus/usb-serial/drivers/option", usb / "1-1:1.0/ttyUSB3/driver");
        fs::create_directories(fs::path(sys) / "class/tty/ttyUSB3");
        fs::create_symlink(usb / "1-1:1.0/ttyUSB3", fs::path(sys) / "class/tty/ttyUSB3/device");
        Put(usbNode, "");
        Put(plainNode, "");
        fs::create_directories(byId);
        fs::create_symlink(usbNode, fs::path(byId) / "usb-Maker_Handset_SN0042-if00-port0");
    }
    static void Put(const fs::path& file, const std::string& text)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
};

TEST(PortDetails, UsbIdsSerialDriverStableNameAndHandsetLook)
{
    Tree t("CDMA Handset");
    const PortDetails usb = DetailsOf(t.usbNode, "", true, t.sys, t.byId);
    EXPECT_EQ(usb.vendorProduct, "1d6b:3197");
    EXPECT_EQ(usb.serial, "SN0042");
    EXPECT_EQ(usb.driver, "option");
    EXPECT_EQ(usb.byIdLink, t.byId + "/usb-Maker_Handset_SN0042-if00-port0");
    EXPECT_TRUE(usb.looksLikeHandset);

    const PortDetails plain = DetailsOf(t.plainNode, "Communications Port (COM1)", false, t.sys, t.byId);
    EXPECT_TRUE(plain.vendorProduct.empty());
    EXPECT_TRUE(plain.driver.empty());
    EXPECT_TRUE(plain.byIdLink.empty());
    EXPECT_FALSE(plain.looksLikeHandset);

    // A USB adapter named otherwise is no handset; the friendly name's word counts as its own.
    Tree other("USB-Serial Controller");
    EXPECT_FALSE(DetailsOf(other.usbNode, "", true, other.sys, other.byId).looksLikeHandset);
    EXPECT_TRUE(DetailsOf(other.usbNode, "MCCI USB Modem (COM4)", true, other.sys, other.byId).looksLikeHandset);
    // A CDMA name on a port with no USB device behind it is not enough.
    EXPECT_FALSE(DetailsOf(other.plainNode, "CDMA Modem (COM2)", false, other.sys, other.byId).looksLikeHandset);
}

TEST(PortDetails, AutomaticPortOnlyWhenOneLooksLikeAHandset)
{
    const PortDetails handset{"/dev/ttyUSB0", "", "", "", "", true};
    const PortDetails second{"/dev/ttyUSB2", "", "", "", "", true};
    const PortDetails adapter{"/dev/ttyUSB1", "", "", "", "", false};
    struct Case {
        std::vector<PortDetails> ports;
        std::string chosen;
        std::string errorHas;
    };
    const Case cases[] = {
        {{adapter, handset}, "/dev/ttyUSB0", ""},
        {{adapter}, "", "no port looks like a handset's"},
        {{}, "", "no port looks like a handset's"},
        {{handset, adapter, second}, "", "several ports look like a handset's (/dev/ttyUSB0, /dev/ttyUSB2)"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(OnlyHandsetPort(c.ports, error), c.chosen);
        EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
    }
}

} // namespace
} // namespace tn6200::platform
