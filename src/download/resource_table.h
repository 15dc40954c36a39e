#pragma once
// The library's own resources: data files compiled into the library (resources/resources.cmake
// lists them, one line each) and found by identifier and type, as the jobs that copy them to the
// handset ask for them. The profile may put a file of the service centre's in place of any of
// them: section [Resources], key the identifier, value the file's path.
#include "platform/profile.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tn6200 {

struct EmbeddedResource {
    int id;
    std::string_view type;
    std::span<const std::uint8_t> bytes;
};

// Every embedded resource (generated from resources/resources.cmake).
std::span<const EmbeddedResource> EmbeddedResources();

// The embedded resource of that identifier and type (the type compared without regard to
// case), or nullptr when the library does not carry it.
const EmbeddedResource* FindEmbeddedResource(int id, std::string_view type);

inline constexpr const char* kResourceSection = "Resources";
// A replacement file larger than this is refused (the handset keeps no larger file).
inline constexpr std::size_t kMaxResourceBytes = std::size_t{4} << 20;

enum class ResourceLoad {
    Ok,
    NotCarried, // the library has no resource of that identifier and type
    Unreadable, // the profile names a file that cannot be read whole, or an empty one
    NoRealFile, // a key file with no file of the service centre's, and placeholders not asked for
};

// The key files (device certificate template and private key): the library carries only
// placeholders for them, which reach a handset only when the operator asks for placeholders
// (the command line's --placeholder-keys, or the profile's [Resources] Placeholders=1).
inline constexpr int kKeyResources[] = {1186, 1187};
inline constexpr const char* kPlaceholderKey = "Placeholders";
bool IsKeyResource(int id);
// Whether placeholders may stand in for the key files: asked by the caller, or by the profile.
bool PlaceholdersAllowed(const platform::ProfileStore* profile, bool asked);
// "" when every key file can be written (a file of the profile's, or placeholders allowed);
// else what the operator must set, naming the profile keys.
std::string MissingKeyFiles(const platform::ProfileStore* profile, bool placeholdersAsked);

struct ResourceBytes {
    ResourceLoad load = ResourceLoad::NotCarried;
    std::vector<std::uint8_t> bytes;
    std::string source; // "embedded", or the replacement file's path
    std::string reason; // why it could not be loaded, in words
};

// The bytes of a resource the library carries: the replacement file that the profile names for
// its identifier (profile may be null), else the embedded bytes (for a key file only with
// placeholders allowed).
ResourceBytes LoadResource(const platform::ProfileStore* profile, int id, std::string_view type,
                           bool placeholdersAsked = false);

} // namespace tn6200
