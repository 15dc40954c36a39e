// What the flows ask the handset around a download: its software directory name and version
// tag, the model prefix, whether a COM port is the handset's own, and the folder command.
#include "download/dl_common.h"
#include "platform/text.h"

#include "phone/diag_link.h"
#include "phone/packets.h"
#include "platform/paths.h"
#include "transport/port_discovery.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tn6200 {

namespace {
constexpr int kVersionDirTimeoutMs = 1000;
constexpr int kVersionTagTimeoutMs = 2000;
constexpr int kMakerQueryTimeoutMs = 2000;
constexpr std::size_t kDirLength = 8;
constexpr std::size_t kTagChars = 15;
constexpr std::uint16_t kRevisionSelector = 0;
constexpr const char* kModelPrefix = "TN62";
constexpr std::size_t kModelPrefixLength = 4;
constexpr std::size_t kModelCheckMinLength = 6;

} // namespace

// Asks for the version text, cuts it to 8 characters and uppercases it. It returns an empty string
// when the request is not acknowledged or the reply holds no text.
std::string CDLCommon::ReadVersionDir()
{
    if (!Acknowledged(Send(packets::BuildCodeOnly(link_.m_Req, packets::kVersion), kVersionDirTimeoutMs)))
        return {};
    std::string dir = packets::ParseVersionText(link_.Reply(link_.m_Rsp)).value_or(std::string());
    if (dir.size() > kDirLength)
        dir.resize(kDirLength);
    return platform::ToUpper(dir);
}

// Sends two requests: the version text, then a maker query with selector 0. It builds "<dir>_<NN>"
// from them, where the directory is neither cut nor uppercased. It returns 1 whenever both
// requests are acknowledged, even if buffer is null.
int CDLCommon::ReadVersionTag(char* buffer, std::size_t size)
{
    if (!Acknowledged(Send(packets::BuildCodeOnly(link_.m_Req, packets::kVersion), kVersionTagTimeoutMs)))
        return 0;
    const std::string dir = packets::ParseVersionText(link_.Reply(link_.m_Rsp)).value_or(std::string());
    if (!Acknowledged(Send(dload::BuildMakerQuery(link_.m_Req, kRevisionSelector), kMakerQueryTimeoutMs)))
        return 0;
    // A reply without a value counts as 0, so the revision becomes "00".
    const std::uint32_t value = dload::ParseMakerValue(link_.Reply(link_.m_Rsp)).value_or(0);
    char revision[8];
    // Only the low byte is used: a value of 0x107 gives "07", so the tag reads "abc_07" for a
    // directory "abc". At most three digits are printed, which fits the 8-byte buffer.
    std::snprintf(revision, sizeof revision, "%02d", static_cast<int>(value & 0xFF));
    const std::string tag = dir + "_" + revision;
    if (buffer != nullptr && size > 0) {
        // The copy stops at 15 characters or at size-1, whichever is smaller, and the string is
        // always terminated. For example, "TN620001_12" with size 8 copies "TN62000".
        const std::size_t n = std::min({tag.size(), kTagChars, size - 1});
        std::memcpy(buffer, tag.data(), n);
        buffer[n] = '\0';
    }
    return 1;
}

int CDLCommon::CheckModelPrefix()
{
    const std::string dir = ReadVersionDir();
    // The directory needs at least 6 of its at most 8 characters, with the first four equal to
    // "TN62". The empty result of a failed read therefore gives 0.
    if (dir.size() >= kModelCheckMinLength && platform::ToUpper(dir.substr(0, kModelPrefixLength)) == kModelPrefix)
        return kModelCheckOk;
    return 0;
}

int CDLCommon::IsPhoneDiagPort(int portIndex)
{
    CSerialPortArray ports;
    try {
        EnumSerialPorts(ports, 0, env_);
    } catch (const SerialPortError& e) {
        // The system could not list its ports: the port is unknown.
        Debug(e.what());
        return 0;
    }
    // portIndex counts from zero, so index 2 is looked for as "COM3".
    const std::string name = "COM" + std::to_string(portIndex + 1);
    // The first port whose friendly name holds that COM name decides: 1 if the name also holds
    // "CDMA" or "MCCI", otherwise 0.
    for (const auto& p : ports) {
        if (p.strFriendlyName.find(name) == std::string::npos)
            continue;
        return p.strFriendlyName.find("CDMA") != std::string::npos ||
                       p.strFriendlyName.find("MCCI") != std::string::npos
                   ? 1
                   : 0;
    }
    return 0;
}

std::string CDLCommon::FileNameOfPath(const std::string& path)
{
    return platform::ToUpper(platform::FileNameOf(path));
}

bool CDLCommon::SendFolderCommand(const std::string& name)
{
    // True only when the handset acknowledges the folder command within its timeout.
    return Acknowledged(Send(dload::BuildFolderCommand(link_.m_Req, name), dload::kTimeoutFolder));
}

} // namespace tn6200
