/*
 * Finds resources compiled into the library and loads the bytes of one, preferring a replacement
 * file that the profile names under the resource section for that identifier. LoadResource always
 * needs the embedded entry to exist first, even when a replacement file is set. A named file must
 * be read whole and non-empty, or nothing is returned. Without one, a key resource falls back to
 * its embedded bytes only when PlaceholdersAllowed agrees, and otherwise MissingKeyFiles supplies
 * the operator's message.
 */
#include "download/resource_table.h"

#include "platform/regular_file.h"
#include "platform/text.h"

namespace tn6200 {

namespace {

// Words for a failed read, put into LoadResource's reason. That caller only asks on failure, so Ok
// yields "".
const char* ReadFailure(platform::RegularFileRead r)
{
    switch (r) {
    case platform::RegularFileRead::Missing:
        return "no such file";
    case platform::RegularFileRead::NoAccess:
        return "cannot be opened";
    case platform::RegularFileRead::NotRegular:
        return "not a regular file";
    case platform::RegularFileRead::Link:
        return "a link";
    case platform::RegularFileRead::TooLarge:
        return "larger than the handset keeps";
    case platform::RegularFileRead::ReadError:
        return "read error";
    case platform::RegularFileRead::Ok:
        break;
    }
    return "";
}

} // namespace

// A linear scan where the first match wins. An entry with an empty type never matches, so an empty
// type argument always gives nullptr.
const EmbeddedResource* FindEmbeddedResource(int id, std::string_view type)
{
    for (const auto& r : EmbeddedResources())
        if (r.id == id && !r.type.empty() && platform::EqualsNoCase(r.type, type))
            return &r;
    return nullptr;
}

bool IsKeyResource(int id)
{
    for (int k : kKeyResources)
        if (k == id)
            return true;
    return false;
}

// The caller's request wins outright. Otherwise the profile value is trimmed of spaces and tabs
// and must be exactly "1". For example, " 1\t" allows placeholders, while "01" or "yes" do not. A
// missing value, an empty value or an all-blank value gives false, because first is npos.
bool PlaceholdersAllowed(const platform::ProfileStore* profile, bool asked)
{
    if (asked)
        return true;
    const auto v = profile != nullptr ? profile->GetString(kResourceSection, kPlaceholderKey) : std::nullopt;
    if (!v)
        return false;
    const auto first = v->find_first_not_of(" \t");
    const auto last = v->find_last_not_of(" \t");
    return first != std::string::npos && v->substr(first, last - first + 1) == "1";
}

// Empty when placeholders are allowed. Otherwise it lists every key identifier whose profile path
// is absent or empty, joined by ", ". It is also empty when every key has a path, even one that
// later proves unreadable.
std::string MissingKeyFiles(const platform::ProfileStore* profile, bool placeholdersAsked)
{
    if (PlaceholdersAllowed(profile, placeholdersAsked))
        return {};
    std::string missing;
    for (int id : kKeyResources) {
        const auto path = profile != nullptr ? profile->GetString(kResourceSection, std::to_string(id)) : std::nullopt;
        if (!path || path->empty())
            missing += (missing.empty() ? "" : ", ") + std::to_string(id);
    }
    if (missing.empty())
        return {};
    return "no key file for resource " + missing +
           ": set the files under [Resources] in the profile (keys 1186 for devcerttemplate.dat, 1187 for "
           "priv.dat), or allow the built-in placeholders ([Resources] Placeholders=1, or --placeholder-keys)";
}

ResourceBytes LoadResource(const platform::ProfileStore* profile, int id, std::string_view type,
                           bool placeholdersAsked)
{
    ResourceBytes out;
    // A replacement file alone is not enough: an identifier and type the library does not carry
    // stays NotCarried with its reason.
    const EmbeddedResource* embedded = FindEmbeddedResource(id, type);
    if (embedded == nullptr) {
        out.reason = "the library carries no resource " + std::to_string(id) + " of type " + std::string(type);
        return out;
    }
    const auto path = profile != nullptr ? profile->GetString(kResourceSection, std::to_string(id)) : std::nullopt;
    if (path && !path->empty()) {
        out.source = *path;
        // Reads at most kMaxResourceBytes. Any failure or an empty result clears the bytes, so a
        // caller never gets a partial file.
        const auto r = platform::ReadRegularFile(*path, kMaxResourceBytes, out.bytes);
        if (r != platform::RegularFileRead::Ok || out.bytes.empty()) {
            // A key file the handset would take in part, or empty, is worse than none: nothing
            // is sent.
            out.load = ResourceLoad::Unreadable;
            out.bytes.clear();
            out.reason = "resource " + std::to_string(id) + " file " + *path + ": " +
                         (r == platform::RegularFileRead::Ok ? "empty" : ReadFailure(r));
            return out;
        }
        out.load = ResourceLoad::Ok;
        return out;
    }
    // Reached only when no file is named. A key resource with a file of its own has already loaded
    // regardless of the placeholder setting.
    if (IsKeyResource(id) && !PlaceholdersAllowed(profile, placeholdersAsked)) {
        // A placeholder would replace the handset's real key file.
        out.load = ResourceLoad::NoRealFile;
        out.reason = MissingKeyFiles(profile, placeholdersAsked);
        return out;
    }
    out.source = "embedded";
    // Copies the embedded span into the result so the caller owns its own bytes.
    out.bytes.assign(embedded->bytes.begin(), embedded->bytes.end());
    out.load = ResourceLoad::Ok;
    return out;
}

} // namespace tn6200
