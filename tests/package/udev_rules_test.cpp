// The packaged udev rule and the rule `tn6200 udev-rule` prints, read as udev reads rules (keys,
// attributes, operators, quoted values, GOTO and LABEL; a key udev would not take is a failure)
// and run against fake device events: a handset's serial port is left alone by ModemManager
// and handed to the dialout group and the seat's user; another vendor's port, the handset's
// removal, its USB device itself and a serial port that is not on USB are left untouched; the
// printed rule holds for its own handset and interface only.
#include "platform/udev_rule.h"

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace tn6200::test {
namespace {

// One key of a rule: its name, its {attribute} if it has one, its operator, and its value without
// the quotes.
struct Key {
    std::string name, attr, op, value;
};
// A rule is one non-comment line. line is kept for failure messages.
struct Rule {
    std::vector<Key> keys;
    int line = 0;
};

// Key names udev takes, and whether a key of that name may assign.
const std::map<std::string, bool> kKnownKeys = {
    {"ACTION", false}, {"SUBSYSTEM", false}, {"KERNEL", false},  {"DRIVER", false},  {"SUBSYSTEMS", false},
    {"KERNELS", false}, {"DRIVERS", false},  {"ATTR", true},     {"ATTRS", false},   {"ENV", true},
    {"TAG", true},      {"GROUP", true},     {"OWNER", true},    {"MODE", true},     {"SYMLINK", true},
    {"GOTO", true},     {"LABEL", true},     {"RUN", true},
};

// Parses rules text; every fault is a test failure naming its line.
std::vector<Rule> Parse(const std::string& text)
{
    std::vector<Rule> rules;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Blank lines, and lines whose first non-blank character is #, are not rules.
        std::size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line[i] == '#')
            continue;
        Rule rule;
        rule.line = number;
        while (i < line.size()) {
            Key k;
            // A name is made of upper-case letters and underscores, and ends at the first other
            // character.
            while (i < line.size() && (std::isupper(static_cast<unsigned char>(line[i])) || line[i] == '_'))
                k.name += line[i++];
            if (i < line.size() && line[i] == '{') {
                const std::size_t close = line.find('}', i);
                if (close == std::string::npos) {
                    ADD_FAILURE() << "line " << number << ": unclosed {";
                    return {};
                }
                k.attr = line.substr(i + 1, close - i - 1);
                i = close + 1;
            }
            // The two-character operators are tried before =, so == is never read as =.
            for (const char* op : {"==", "!=", "+=", "-=", ":=", "="})
                if (line.compare(i, std::strlen(op), op) == 0) {
                    k.op = op;
                    break;
                }
            i += k.op.size();
            const std::size_t close = i < line.size() && line[i] == '"' ? line.find('"', i + 1) : std::string::npos;
            const auto known = kKnownKeys.find(k.name);
            // An unknown name, a missing operator, or a value that is not a closed double-quoted
            // string all fail here.
            if (known == kKnownKeys.end() || k.op.empty() || close == std::string::npos) {
                ADD_FAILURE() << "line " << number << ": not a udev key at column " << i + 1 << ": " << line;
                return {};
            }
            // Every operator except == and != assigns, and only names marked true in kKnownKeys
            // may assign.
            const bool assigns = k.op != "==" && k.op != "!=";
            if (assigns && !known->second) {
                ADD_FAILURE() << "line " << number << ": " << k.name << " cannot be assigned";
                return {};
            }
            const bool needsAttribute = k.name == "ENV" || k.name == "ATTR" || k.name == "ATTRS";
            // This fails both when ENV, ATTR or ATTRS lack an attribute and when any other key has
            // one.
            if (needsAttribute == k.attr.empty()) {
                ADD_FAILURE() << "line " << number << ": " << k.name << " and its {attribute}";
                return {};
            }
            k.value = line.substr(i + 1, close - i - 1);
            // After the closing quote, only a comma or the end of the line may follow.
            i = line.find_first_not_of(" \t", close + 1);
            rule.keys.push_back(k);
            if (i == std::string::npos)
                break;
            if (line[i] != ',') {
                ADD_FAILURE() << "line " << number << ": keys are separated by commas: " << line;
                return {};
            }
            i = line.find_first_not_of(" \t", i + 1);
            if (i == std::string::npos) {
                ADD_FAILURE() << "line " << number << ": a comma ends the line";
                return {};
            }
        }
        rules.push_back(rule);
    }
    // Every GOTO has its LABEL after it.
    for (std::size_t r = 0; r < rules.size(); ++r)
        for (const Key& k : rules[r].keys)
            if (k.name == "GOTO") {
                // Only rules after the GOTO count, since Apply only ever jumps forward.
                bool found = false;
                for (std::size_t l = r + 1; l < rules.size(); ++l)
                    for (const Key& m : rules[l].keys)
                        found = found || (m.name == "LABEL" && m.value == k.value);
                EXPECT_TRUE(found) << "line " << rules[r].line << ": no LABEL " << k.value;
            }
    return rules;
}

// udev's patterns: shell globs, alternatives separated by '|'.
bool Matches(const std::string& value, const std::string& pattern)
{
    // Each '|' alternative is tried with fnmatch in turn. With no '|', bar is npos and substr
    // takes the rest, so the single glob is tried once.
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = pattern.find('|', start);
        if (::fnmatch(pattern.substr(start, bar - start).c_str(), value.c_str(), 0) == 0)
            return true;
        if (bar == std::string::npos)
            return false;
        start = bar + 1;
    }
}

// One device of an event's chain, holding the fields the parent-walking keys read.
struct Device {
    std::string subsystem, kernel, driver;
    std::map<std::string, std::string> attrs;
};
struct Event {
    std::string action = "add";
    std::vector<Device> chain; // the device, then its parents
    // Properties already set before these rules run. Apply copies them into the outcome.
    std::map<std::string, std::string> env;
};
// What the rules leave on the device. The defaulted == lets EXPECT_EQ compare whole outcomes.
struct Outcome {
    std::map<std::string, std::string> env;
    std::string group, mode;
    std::set<std::string> tags, symlinks;
    bool operator==(const Outcome&) const = default;
};

// gtest calls this to print an Outcome when a comparison fails.
void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << "{group " << o.group << ", mode " << o.mode << ", env";
    for (const auto& [k, v] : o.env)
        *os << " " << k << "=" << v;
    *os << ", tags";
    for (const auto& t : o.tags)
        *os << " " << t;
    *os << ", links";
    for (const auto& l : o.symlinks)
        *os << " " << l;
    *os << "}";
}

bool KeyHolds(const Key& k, const std::string* value)
{
    // A null value stands for a missing property, so == fails and != holds.
    const bool match = value != nullptr && Matches(*value, k.value);
    return k.op == "==" ? match : !match;
}

// One parent-walking key against one device of the chain.
bool ParentKeyHolds(const Key& k, const Device& d)
{
    if (k.name == "SUBSYSTEMS")
        return KeyHolds(k, &d.subsystem);
    if (k.name == "KERNELS")
        return KeyHolds(k, &d.kernel);
    if (k.name == "DRIVERS")
        return KeyHolds(k, &d.driver);
    // Any other parent key is ATTRS, looked up by its attribute. A device without that attribute
    // gives null.
    const auto a = d.attrs.find(k.attr);
    return KeyHolds(k, a == d.attrs.end() ? nullptr : &a->second);
}

Outcome Apply(const std::vector<Rule>& rules, const Event& e)
{
    // Walks the rules in order for one event. Each rule's match keys are tested first; a rule that
    // holds then applies its assignments, and a GOTO skips forward.
    Outcome out;
    out.env = e.env;
    const Device& dev = e.chain.at(0);
    for (std::size_t r = 0; r < rules.size(); ++r) {
        const Rule& rule = rules[r];
        bool holds = true;
        std::vector<const Key*> parentKeys;
        for (const Key& k : rule.keys) {
            // Assignments play no part in matching.
            if (k.op != "==" && k.op != "!=")
                continue;
            if (k.name == "ACTION")
                holds = holds && KeyHolds(k, &e.action);
            else if (k.name == "SUBSYSTEM")
                holds = holds && KeyHolds(k, &dev.subsystem);
            else if (k.name == "KERNEL")
                holds = holds && KeyHolds(k, &dev.kernel);
            else if (k.name == "ENV") {
                // ENV and TAG match against the outcome so far, so a rule sees what earlier rules
                // set.
                const auto v = out.env.find(k.attr);
                holds = holds && KeyHolds(k, v == out.env.end() ? nullptr : &v->second);
            } else if (k.name == "TAG")
                holds = holds && KeyHolds(k, out.tags.count(k.value) != 0 ? &k.value : nullptr);
            else
                parentKeys.push_back(&k);
        }
        // Parent keys are only tried when the device's own keys held.
        if (holds && !parentKeys.empty()) {
            // All parent keys of a rule hold on one and the same device of the chain.
            bool any = false;
            for (const Device& d : e.chain) {
                bool all = true;
                for (const Key* k : parentKeys)
                    all = all && ParentKeyHolds(*k, d);
                any = any || all;
            }
            holds = any;
        }
        if (!holds)
            continue;
        std::string jump;
        for (const Key& k : rule.keys) {
            // Only ENV with =, GROUP, MODE, TAG and SYMLINK with +=, and GOTO take effect. Any
            // other assigning key fails the test rather than being passed over.
            if (k.name == "ENV" && k.op == "=")
                out.env[k.attr] = k.value;
            else if (k.name == "GROUP")
                out.group = k.value;
            else if (k.name == "MODE")
                out.mode = k.value;
            else if (k.name == "TAG" && k.op == "+=")
                out.tags.insert(k.value);
            else if (k.name == "SYMLINK" && k.op == "+=")
                out.symlinks.insert(k.value);
            else if (k.name == "GOTO")
                jump = k.value;
            else
                EXPECT_TRUE(k.op == "==" || k.op == "!=" || k.name == "LABEL")
                    << "line " << rule.line << ": " << k.name << k.op << " is not looked at by this test";
        }
        // r is set to the rule holding the LABEL, and the loop's ++r then moves past it, so that
        // rule's own keys are not applied. If the label appears more than once, the last one wins.
        if (!jump.empty())
            for (std::size_t l = r + 1; l < rules.size(); ++l)
                for (const Key& k : rules[l].keys)
                    if (k.name == "LABEL" && k.value == jump)
                        r = l;
    }
    return out;
}

// A USB serial port: the tty, its USB interface, the USB device with its texts.
Event UsbPort(const std::string& manufacturer, const std::string& product, const std::string& serial = "A1B2C3",
              const std::string& interface = "00")
{
    // The chain runs from the tty through its usb-serial port and USB interface to the USB device,
    // whose ids, serial and texts the rules may match.
    Event e;
    e.chain = {{"tty", "ttyUSB0", "", {{"dev", "188:0"}}},
               {"usb-serial", "ttyUSB0", "option1", {{"port_number", "0"}}},
               {"usb", "1-1:1.0", "option", {{"bInterfaceNumber", interface}}},
               {"usb",
                "1-1",
                "usb",
                {{"idVendor", "1234"}, {"idProduct", "5678"}, {"serial", serial}, {"manufacturer", manufacturer},
                 {"product", product}}}};
    // What the system's own rules found out before ours run.
    e.env = {{"ID_USB_INTERFACE_NUM", interface}, {"ID_VENDOR_ID", "1234"}};
    return e;
}

std::string ReadFile(const std::string& path)
{
    // An unreadable path gives an empty string, which the test then fails on.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(PackagedUdevRule, HandsetPortsOnlyGetTheirAccessAndModemManagerLeavesThem)
{
    // TN6200_UDEV_RULE is a macro naming the packaged rule file.
    const std::string text = ReadFile(TN6200_UDEV_RULE);
    ASSERT_FALSE(text.empty()) << TN6200_UDEV_RULE;
    const std::vector<Rule> rules = Parse(text);
    ASSERT_FALSE(rules.empty());

    Outcome handset;
    // The event's env does not depend on the texts, so any UsbPort gives the base env.
    handset.env = UsbPort("", "").env;
    handset.env["ID_MM_DEVICE_IGNORE"] = "1";
    handset.group = "dialout";
    handset.mode = "0660";
    handset.tags = {"uaccess"};

    Event removed = UsbPort("ZK", "ZK CDMA Handset");
    removed.action = "remove";
    Event usbDevice = UsbPort("ZK", "ZK CDMA Handset");
    // Dropping the tty, usb-serial and interface entries leaves the USB device as the event's own
    // device.
    usbDevice.chain.erase(usbDevice.chain.begin(), usbDevice.chain.begin() + 3);
    Event onboard;
    // A serial port whose parent's product is CDMA, but with no USB device anywhere in its chain.
    onboard.chain = {{"tty", "ttyS0", "", {}}, {"platform", "serial8250", "serial8250", {{"product", "CDMA"}}}};

    const std::pair<const char*, Event> cases[] = {
        {"the handset's diagnostic port", UsbPort("ZK", "ZK CDMA Handset")},
        {"the MCCI serial stack", UsbPort("MCCI", "USB Serial Port")},
        {"the handset's port, told again", [] {
             Event e = UsbPort("ZK", "ZK CDMA Handset");
             e.action = "change";
             return e;
         }()},
        {"another vendor", UsbPort("FTDI", "FT232R USB UART")},
        {"a GSM modem", UsbPort("Huawei", "HUAWEI Mobile")},
        {"the handset unplugged", removed},
        {"the handset's USB device itself", usbDevice},
        {"a serial port that is not on USB", onboard},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& [what, event] = cases[i];
        Outcome expected;
        expected.env = event.env;
        // The first three cases are handset ports and must get the full handset outcome. Every
        // other case must keep its env and gain nothing.
        if (i < 3)
            expected = handset;
        EXPECT_EQ(Apply(rules, event), expected) << what;
    }
}

TEST(PrintedUdevRule, HoldsForItsOwnHandsetAndInterfaceOnly)
{
    // The handset as the rule printer takes it; every value matches UsbPort's defaults.
    platform::UsbDevice dev;
    dev.kernelName = "ttyUSB0";
    dev.vendorId = "1234";
    dev.productId = "5678";
    dev.serial = "A1B2C3";
    dev.manufacturer = "ZK";
    dev.product = "ZK CDMA Handset";
    dev.interfaceNumber = "00";
    const std::vector<Rule> rules =
        Parse(platform::UdevRuleText(dev, "/dev/ttyUSB0", "COM3", "tn6200 udev-rule --port /dev/ttyUSB0"));
    // The printed rule is a single line.
    ASSERT_EQ(rules.size(), 1u);

    const Outcome mine = Apply(rules, UsbPort("ZK", "ZK CDMA Handset"));
    EXPECT_EQ(mine.env.at("ID_MM_DEVICE_IGNORE"), "1");
    EXPECT_EQ(mine.group, "dialout");
    EXPECT_EQ(mine.mode, "0660");
    EXPECT_EQ(mine.tags, std::set<std::string>{"uaccess"});
    // The symlink name carries the port name given to the printer.
    EXPECT_EQ(mine.symlinks, std::set<std::string>{"tn6200-COM3"});

    // Another handset of the same model; another interface of this one.
    for (const Event& other :
         {UsbPort("ZK", "ZK CDMA Handset", "D4E5F6"), UsbPort("ZK", "ZK CDMA Handset", "A1B2C3", "01")}) {
        const Outcome o = Apply(rules, other);
        EXPECT_EQ(o.env.count("ID_MM_DEVICE_IGNORE"), 0u);
        EXPECT_TRUE(o.group.empty() && o.tags.empty() && o.symlinks.empty());
    }
}

} // namespace
} // namespace tn6200::test
