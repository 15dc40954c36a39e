/*
 * Reads what an image file says about itself. InspectImage checks that the path is a regular file,
 * opens it, and takes its size, which alone decides NAND. It then hands the bytes up to the second
 * EFS id to ParseCheckHeader, which fills the header fields only as far as the bytes reach.
 */
#include "download/image.h"

#include <cstring>
#include <fstream>
#include <system_error>
#include <filesystem>

namespace tn6200::image {

CheckHeader ParseCheckHeader(std::span<const std::uint8_t> image)
{
    CheckHeader h;
    // Without the 0x54 bytes that hold the tag, the header stays all default, version included.
    if (image.size() < kTagOffset + kTagLength)
        return h;
    h.tagFound = std::memcmp(image.data() + kTagOffset, kTag, kTagLength) == 0;
    if (image.size() > kVersionOffset)
        h.version = image[kVersionOffset];
    // The EFS ids are read only when the tag matches, the version byte is 1 and the image reaches
    // offset 0x58.
    if (!h.tagFound || image.size() <= kEfsId2Offset || h.version != kHeaderVersion)
        return h;
    h.valid = true;
    h.efsId1 = image[kEfsId1Offset];
    h.efsId2 = image[kEfsId2Offset];
    return h;
}

std::optional<ImageInfo> InspectImage(const std::string& path, std::string& error)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = path + ": no such file";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened";
        return std::nullopt;
    }
    ImageInfo info;
    info.size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = path + ": " + ec.message();
        return std::nullopt;
    }
    info.nand = IsNandSize(info.size);
    // The 0x59 bytes cover every header field. A shorter file gives a smaller gcount, and the
    // parser then reports fewer fields.
    std::uint8_t head[kEfsId2Offset + 1] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    info.header = ParseCheckHeader(std::span<const std::uint8_t>(head, static_cast<std::size_t>(in.gcount())));
    return info;
}

} // namespace tn6200::image
