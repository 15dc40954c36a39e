#pragma once
// The host's settings store: integer and text values by section and key, kept in an INI file
// (or only in memory when no file is given).
//
// The file is the user's: a write changes only the lines of the values that changed and keeps
// everything else (comments, blank lines, order, unknown sections and keys, lines it does not
// understand, the file's mode, a symbolic link at its name). Just before writing, the file is
// read again under a lock, and only this store's changes are applied onto that fresh content, so
// an edit made meanwhile by the user or by another process survives. Nothing is written when
// nothing changed.
#include "platform/ini_text.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tn6200::platform {

class ProfileStore {
public:
    // An empty path keeps the values in memory only.
    explicit ProfileStore(std::string path = {});

    // The value, or def when the key is absent or not an integer.
    int GetInt(const std::string& section, const std::string& key, int def) const;
    std::optional<std::string> GetString(const std::string& section, const std::string& key) const;
    bool HasSection(const std::string& section) const;

    // Each stores the value unless the profile already holds it. True when the value is held
    // afterwards (and written to the file when there is one); false when it cannot be stored
    // as one line or the file could not be updated (the value is then held in memory only).
    bool WriteInt(const std::string& section, const std::string& key, int value);
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    // Integers of one section in one update of the file, each only when the profile does not
    // yield it already: an absent key (or one that is not an integer) yields its default.
    struct IntSetting {
        std::string key;
        int value;
        int def;
    };
    bool WriteInts(const std::string& section, const std::vector<IntSetting>& settings);

    const std::string& Path() const { return path_; }

    // A file larger than this (or one that is not a regular file) is neither read nor written.
    static constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;
    // How long a write waits for another process's write of the same file to end.
    static constexpr int kLockWaitMs = 5000;

private:
    struct Change {
        std::string section;
        std::string key;
        std::string value;
    };
    // Applies the changes in memory and onto the file's fresh content; mu_ held.
    bool Update(const std::vector<Change>& changes);

    std::string path_;
    mutable std::mutex mu_;
    IniText text_;
};

// The configuration folder: $TN6200_HOME, else ~/.config/tn6200 (on Windows the library's own
// folder, or %APPDATA%\tn6200 when that cannot be written).
std::string ConfigHome();
// The profile file inside it.
std::string DefaultProfilePath();

} // namespace tn6200::platform
