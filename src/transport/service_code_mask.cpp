#include "transport/service_code_mask.h"

#include "transport/hdlc.h"

#include <cstdint>
#include <vector>

namespace tn6200 {

namespace {

constexpr char kPrefix[] = "RX : ";
constexpr std::size_t kPrefixLen = sizeof kPrefix - 1;
constexpr std::uint8_t kSpcRead = 0x11;
constexpr std::size_t kSpcReadDigitsAt = 4;
constexpr std::uint8_t kSpcSend = 0x41;
constexpr std::size_t kSpcSendDigitsAt = 1;
constexpr std::size_t kSpcDigits = 6;
constexpr std::size_t kCheckBytes = 2;
// NV item read and write answers: item number at 1, the value's 128 bytes at 3.
constexpr std::uint8_t kNvRead = 0x26;
constexpr std::uint8_t kNvWrite = 0x27;
constexpr std::size_t kNvDataAt = 3;
constexpr std::size_t kNvDataSize = 128;

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// One logged byte: its value and where its two digits stand in the text.
struct LoggedByte {
    std::uint8_t value;
    std::size_t textAt;
};

// The bytes of a frame text, or nothing when the text is not in the frame log's form.
bool ParseFrameText(const std::string& text, std::vector<LoggedByte>& out)
{
    if (text.compare(0, kPrefixLen, kPrefix) != 0)
        return false;
    std::size_t p = kPrefixLen;
    while (p < text.size()) {
        if (text.compare(p, 2, "\r\n") == 0) {
            p += 2;
            continue;
        }
        if (text[p] != ' ' || p + 2 >= text.size() || HexValue(text[p + 1]) < 0 || HexValue(text[p + 2]) < 0)
            return false;
        out.push_back({static_cast<std::uint8_t>(HexValue(text[p + 1]) * 16 + HexValue(text[p + 2])), p + 1});
        p += 3;
    }
    return true;
}

} // namespace

std::string MaskServiceCode(const std::string& frameText) { return MaskSecrets(frameText, {}); }

std::string MaskSecrets(const std::string& frameText, const std::function<bool(int item)>& secretItem)
{
    std::vector<LoggedByte> raw;
    if (!ParseFrameText(frameText, raw))
        return frameText;

    // The frame as the handset meant it: leading flags skipped, escapes undone. Each decoded
    // byte keeps the logged bytes it came from (two for an escaped byte).
    std::vector<std::vector<std::size_t>> decoded;
    std::vector<std::uint8_t> values;
    std::size_t i = 0;
    while (i < raw.size() && raw[i].value == hdlc::kFlag)
        ++i;
    for (; i < raw.size() && raw[i].value != hdlc::kFlag; ++i) {
        if (raw[i].value == hdlc::kEscape && i + 1 < raw.size() && raw[i + 1].value != hdlc::kFlag) {
            decoded.push_back({raw[i].textAt, raw[i + 1].textAt});
            values.push_back(static_cast<std::uint8_t>(raw[i + 1].value ^ hdlc::kEscapeXor));
            ++i;
        } else {
            decoded.push_back({raw[i].textAt});
            values.push_back(raw[i].value);
        }
    }
    if (values.empty())
        return frameText;
    const bool closed = i < raw.size();
    const std::size_t payload = closed && values.size() >= kCheckBytes ? values.size() - kCheckBytes : values.size();

    std::size_t first = 0, count = 0;
    if (values[0] == kSpcRead) {
        first = kSpcReadDigitsAt;
        count = kSpcDigits;
    } else if (values[0] == kSpcSend && payload >= kSpcSendDigitsAt + kSpcDigits) {
        // Only an echo of the request carries the code; the plain answer's byte 1 is its verdict.
        first = kSpcSendDigitsAt;
        count = kSpcDigits;
    } else if ((values[0] == kNvRead || values[0] == kNvWrite) && payload > kNvDataAt && secretItem &&
               secretItem(values[1] | (values[2] << 8))) {
        // The item's value, read or echoed by a write; the status after it stays readable.
        first = kNvDataAt;
        count = kNvDataSize;
    }
    if (count == 0 || first >= payload)
        return frameText;

    std::vector<std::size_t> masked;
    for (std::size_t d = first; d < first + count && d < payload; ++d)
        masked.push_back(d);
    for (std::size_t d = payload; d < values.size(); ++d)
        masked.push_back(d);
    std::string out = frameText;
    for (std::size_t d : masked)
        for (std::size_t at : decoded[d]) {
            out[at] = '*';
            out[at + 1] = '*';
        }
    return out;
}

} // namespace tn6200
