#include "download/resource_table.h"

#include "platform/regular_file.h"
#include "platform/text.h"

namespace tn6200 {

namespace {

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

const EmbeddedResource* FindEmbeddedResource(int id, std::string_view type)
{
    for (const auto& r : EmbeddedResources())
        if (r.id == id && !r.type.empty() && platform::EqualsNoCase(r.type, type))
            return &r;
    return nullptr;
}

ResourceBytes LoadResource(const platform::ProfileStore* profile, int id, std::string_view type)
{
    ResourceBytes out;
    const EmbeddedResource* embedded = FindEmbeddedResource(id, type);
    if (embedded == nullptr) {
        out.reason = "the library carries no resource " + std::to_string(id) + " of type " + std::string(type);
        return out;
    }
    const auto path = profile != nullptr ? profile->GetString(kResourceSection, std::to_string(id)) : std::nullopt;
    if (path && !path->empty()) {
        out.source = *path;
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
    out.source = "embedded";
    out.bytes.assign(embedded->bytes.begin(), embedded->bytes.end());
    out.load = ResourceLoad::Ok;
    return out;
}

} // namespace tn6200
