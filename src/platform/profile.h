#pragma once
// The host's settings store: integer and text values by section and key, kept in an INI file
// (or only in memory when no file is given).
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tn6200::platform {

class ProfileStore {
public:
    // An empty path keeps the values in memory only.
    explicit ProfileStore(std::string path = {});

    // The value, or def when the key is absent or not an integer.
    int GetInt(const std::string& section, const std::string& key, int def) const;
    void WriteInt(const std::string& section, const std::string& key, int value);
    std::optional<std::string> GetString(const std::string& section, const std::string& key) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool HasSection(const std::string& section) const;

    const std::string& Path() const { return path_; }
    // The whole file as text (what Save writes).
    std::string Serialize() const;

private:
    void Load();
    void Save() const;

    std::string path_;
    mutable std::mutex mu_;
    // Section and key names compare without regard to case, as INI files do.
    struct NoCase {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::map<std::string, std::map<std::string, std::string, NoCase>, NoCase> data_;
};

// The configuration folder: $TN6200_HOME, else ~/.config/tn6200.
std::string ConfigHome();
// The profile file inside it.
std::string DefaultProfilePath();

} // namespace tn6200::platform
