#include "platform/profile.h"

#include "platform/file_replace.h"
#include "platform/folder_lock.h"
#include "platform/paths.h"
#include "platform/regular_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace tn6200::platform {

namespace {

std::optional<int> IntOf(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(text->c_str(), &end, 10);
    if (end == text->c_str() || errno == ERANGE || n < INT_MIN || n > INT_MAX)
        return std::nullopt;
    return static_cast<int>(n);
}

enum class FileRead { Ok, Missing, Unusable };

// The file's bytes, when it is a regular file of at most kMaxFileBytes: a name that leads to a
// FIFO or a device must not hang the process or feed it for ever, and one that cannot be read is
// left alone (never taken for a missing file and written over).
FileRead ReadProfileFile(const std::string& path, std::string& out)
{
    out.clear();
    std::vector<std::uint8_t> bytes;
    switch (ReadRegularFile(path, ProfileStore::kMaxFileBytes, bytes)) {
    case RegularFileRead::Ok:
        out.assign(bytes.begin(), bytes.end());
        return FileRead::Ok;
    case RegularFileRead::Missing:
        return FileRead::Missing;
    default:
        return FileRead::Unusable;
    }
}

} // namespace

ProfileStore::ProfileStore(std::string path) : path_(std::move(path))
{
    if (path_.empty())
        return;
    std::string content;
    if (ReadProfileFile(path_, content) == FileRead::Ok)
        text_ = IniText(content);
}

int ProfileStore::GetInt(const std::string& section, const std::string& key, int def) const
{
    return IntOf(GetString(section, key)).value_or(def);
}

std::optional<std::string> ProfileStore::GetString(const std::string& section, const std::string& key) const
{
    std::lock_guard<std::mutex> lock(mu_);
    return text_.Get(section, key);
}

bool ProfileStore::HasSection(const std::string& section) const
{
    std::lock_guard<std::mutex> lock(mu_);
    return text_.HasSection(section);
}

bool ProfileStore::WriteInt(const std::string& section, const std::string& key, int value)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (IntOf(text_.Get(section, key)) == value)
        return true;
    return Update({{section, key, std::to_string(value)}});
}

bool ProfileStore::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (!IniText::CanStore(section, key, value))
        return false;
    if (text_.Get(section, key) == value)
        return true;
    return Update({{section, key, value}});
}

bool ProfileStore::WriteInts(const std::string& section, const std::vector<IntSetting>& settings)
{
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Change> changes;
    for (const auto& s : settings)
        if (IntOf(text_.Get(section, s.key)).value_or(s.def) != s.value)
            changes.push_back({section, s.key, std::to_string(s.value)});
    return changes.empty() || Update(changes);
}

bool ProfileStore::Update(const std::vector<Change>& changes)
{
    for (const auto& c : changes)
        if (!IniText::CanStore(c.section, c.key, c.value))
            return false;
    for (const auto& c : changes)
        text_.Set(c.section, c.key, c.value);
    if (path_.empty())
        return true;

    // The file the user's link (if any) points at is the one replaced; the link stays.
    ReplacingFile out(path_);
    const std::string folder = FolderOf(out.Target());
    if (!folder.empty())
        MakeDirectories(folder);
    FolderLock lock(folder, kLockWaitMs);
    if (lock.Busy())
        return false;
    std::string content;
    if (ReadProfileFile(out.Target(), content) == FileRead::Unusable)
        return false; // never replace what cannot be read back whole
    IniText fresh(content);
    bool changed = false;
    for (const auto& c : changes)
        changed = fresh.Set(c.section, c.key, c.value) || changed;
    // What the others wrote meanwhile is what this process reads from now on.
    text_ = fresh;
    if (!changed)
        return true;
    const std::string bytes = fresh.Text();
    return out.Open() && out.Write(bytes.data(), bytes.size()) && out.Commit();
}

std::string DefaultProfilePath() { return JoinPath(ConfigHome(), "tn6200.ini"); }

} // namespace tn6200::platform
