#pragma once
// The host application's settings file: three of its bytes become settings flags A, B and C,
// read once when the library is loaded. The library never writes the file.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tn6200 {

struct SharedState;

struct HostSettings {
    bool flagA = true;  // byte 10 is not 1
    bool flagB = true;  // byte 11 is not 1
    bool flagC = false; // byte 65 is not 0
};

// The file: "ZK Electronics/ZKDownload/ZKDownload.lsg" under the configuration folder.
std::string HostSettingsPath();

// The flags from the first bytes of the file (up to 1000 are looked at). Bytes that a short
// file does not hold count as 0.
HostSettings HostSettingsFromBytes(const std::uint8_t* data, std::size_t size);

// Read the file; a missing or unreadable file gives the defaults (A and B set, C clear).
HostSettings LoadHostSettings(const std::string& path);

// Copy the flags into the process-wide state.
void ApplyHostSettings(const HostSettings& settings, SharedState& shared);

} // namespace tn6200
