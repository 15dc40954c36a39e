/*
 * Finds, reads and applies the host application's settings file. LoadHostSettings reads at most
 * the first 1000 bytes and hands them to HostSettingsFromBytes, which turns three byte positions
 * into flags. ApplyHostSettings then copies those flags into the shared state.
 */
#include "download/host_settings.h"

#include "state/shared_state.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <array>
#include <cstdio>

namespace tn6200 {

namespace {
constexpr std::size_t kReadLimit = 1000;
constexpr std::size_t kByteA = 10;
constexpr std::size_t kByteB = 11;
constexpr std::size_t kByteC = 65;
} // namespace

std::string HostSettingsPath()
{
    using platform::JoinPath;
    return JoinPath(JoinPath(JoinPath(platform::ConfigHome(), "ZK Electronics"), "ZKDownload"), "ZKDownload.lsg");
}

HostSettings HostSettingsFromBytes(const std::uint8_t* data, std::size_t size)
{
    // A null buffer is treated as empty, so every byte reads as 0 and the result matches the
    // defaults: A and B set, C clear.
    if (data == nullptr)
        size = 0;
    size = size < kReadLimit ? size : kReadLimit;
    auto at = [&](std::size_t i) -> std::uint8_t { return i < size ? data[i] : 0; };
    HostSettings s;
    s.flagA = at(kByteA) != 1;
    s.flagB = at(kByteB) != 1;
    s.flagC = at(kByteC) != 0;
    return s;
}

HostSettings LoadHostSettings(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return HostSettings{};
    std::array<std::uint8_t, kReadLimit> buf{};
    // A file shorter than 1000 bytes gives a smaller n, and positions past n then read as 0.
    const std::size_t n = std::fread(buf.data(), 1, buf.size(), f);
    std::fclose(f);
    return HostSettingsFromBytes(buf.data(), n);
}

void ApplyHostSettings(const HostSettings& settings, SharedState& shared)
{
    shared.flagA = settings.flagA;
    shared.flagB = settings.flagB;
    shared.flagC = settings.flagC;
}

} // namespace tn6200
