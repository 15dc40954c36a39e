#include "platform/profile.h"

#include "platform/paths.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace tn6200::platform {

bool ProfileStore::NoCase::operator()(const std::string& a, const std::string& b) const
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

ProfileStore::ProfileStore(std::string path) : path_(std::move(path))
{
    if (!path_.empty())
        Load();
}

namespace {
std::string Trim(const std::string& s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}
} // namespace

void ProfileStore::Load()
{
    std::ifstream in(path_);
    if (!in)
        return;
    std::string line, section;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = Trim(line.substr(1, line.size() - 2));
            data_[section];
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        data_[section][Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
    }
}

std::string ProfileStore::Serialize() const
{
    std::ostringstream out;
    for (const auto& [section, keys] : data_) {
        out << '[' << section << "]\n";
        for (const auto& [k, v] : keys)
            out << k << '=' << v << '\n';
        out << '\n';
    }
    return out.str();
}

void ProfileStore::Save() const
{
    if (path_.empty())
        return;
    MakeDirectories(FolderOf(path_));
    const std::string tmp = path_ + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!out)
            return;
        out << Serialize();
        if (!out)
            return;
    }
    std::rename(tmp.c_str(), path_.c_str());
}

int ProfileStore::GetInt(const std::string& section, const std::string& key, int def) const
{
    auto v = GetString(section, key);
    if (!v || v->empty())
        return def;
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(v->c_str(), &end, 10);
    if (end == v->c_str() || errno == ERANGE || n < INT_MIN || n > INT_MAX)
        return def;
    return static_cast<int>(n);
}

void ProfileStore::WriteInt(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, std::to_string(value));
}

std::optional<std::string> ProfileStore::GetString(const std::string& section,
                                                   const std::string& key) const
{
    std::lock_guard<std::mutex> lock(mu_);
    auto s = data_.find(section);
    if (s == data_.end())
        return std::nullopt;
    auto k = s->second.find(key);
    if (k == s->second.end())
        return std::nullopt;
    return k->second;
}

void ProfileStore::WriteString(const std::string& section, const std::string& key,
                               const std::string& value)
{
    std::lock_guard<std::mutex> lock(mu_);
    data_[section][key] = value;
    Save();
}

bool ProfileStore::HasSection(const std::string& section) const
{
    std::lock_guard<std::mutex> lock(mu_);
    return data_.count(section) != 0;
}

std::string ConfigHome()
{
    if (const char* home = std::getenv("TN6200_HOME"); home != nullptr && *home != '\0')
        return home;
    const char* user = std::getenv("HOME");
    return std::string(user != nullptr ? user : ".") + "/.config/tn6200";
}

std::string DefaultProfilePath() { return JoinPath(ConfigHome(), "tn6200.ini"); }

} // namespace tn6200::platform
