/*
 * Rewrites the paths a job writes so they can name the port, the start time and the handset's ESN.
 * The port, COM and time placeholders are known before the job runs and are expanded at once.
 * {esn} is not known yet, so WithPendingEsn first puts PendingEsnToken in its place in the options
 * that write, and the job writes under that name. SettleEsnPaths, given the ESN the job read, then
 * renames those files or folders and rewrites the paths it reports. The token holds the process
 * id, so processes running at the same time use different names.
 */
#include "cli/output_paths.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace tn6200::cli {

namespace {

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // Searching resumes after the inserted text, so a replacement that itself holds the
    // placeholder is not expanded again.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The path up to the end of the component that holds the token ("" when it holds none).
std::string ComponentWithToken(const std::string& path, const std::string& token)
{
    // For token "esn-pending-42", "/out/esn-pending-42/a.bin" gives "/out/esn-pending-42", and
    // "/out/x-esn-pending-42.bin" gives the whole path.
    const auto at = path.find(token);
    if (at == std::string::npos)
        return {};
    const auto end = path.find('/', at + token.size());
    return end == std::string::npos ? path : path.substr(0, end);
}

} // namespace

std::string PortBaseName(const std::string& port)
{
    const auto slash = port.find_last_of('/');
    return slash == std::string::npos ? port : port.substr(slash + 1);
}

std::string ExpandPortPlaceholders(const std::string& text, const std::string& port, int com, const std::string& time)
{
    std::string out = text;
    ReplaceAll(out, "{port}", PortBaseName(port));
    ReplaceAll(out, "{com}", "COM" + std::to_string(com));
    ReplaceAll(out, "{time}", time);
    return out;
}

std::vector<std::string> OutputPathsOf(const std::vector<std::string>& job)
{
    // The commands whose --folder is a copy they make (the others read theirs).
    const bool folderIsOutput = job.size() >= 2 && ((job[0] == "data-backup" && job[1] == "read") ||
                                                    (job[0] == "efs" && (job[1] == "backup" || job[1] == "export")));
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < job.size(); ++i) {
        const std::string& w = job[i];
        for (const char* name : {"--out", "--folder"}) {
            const std::string option = name;
            if (option == "--folder" && !folderIsOutput)
                continue;
            // Both "--out PATH" and "--out=PATH" are collected; an option at the very end, without
            // a value, is skipped.
            if (w == option && i + 1 < job.size())
                paths.push_back(job[i + 1]);
            else if (w.rfind(option + "=", 0) == 0)
                paths.push_back(w.substr(option.size() + 1));
        }
    }
    return paths;
}

const std::string& PendingEsnToken()
{
    // Made once per process from its id, e.g. "esn-pending-4321" for process 4321, so every call
    // returns the same text.
    static const std::string token = "esn-pending-" + std::to_string(static_cast<long>(::getpid()));
    return token;
}

std::vector<std::string> WithPendingEsn(std::vector<std::string> words)
{
    // Only in the paths a command writes: a value given to the handset keeps its text.
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Unlike OutputPathsOf, this rewrites --folder for every command, and --backup-folder too.
        for (const char* name : {"--out", "--folder", "--backup-folder"}) {
            const std::string option = name;
            if (words[i] == option && i + 1 < words.size())
                ReplaceAll(words[i + 1], "{esn}", PendingEsnToken());
            else if (words[i].rfind(option + "=", 0) == 0)
                ReplaceAll(words[i], "{esn}", PendingEsnToken());
        }
    }
    return words;
}

void SettleEsnPaths(nlohmann::json& values, std::uint32_t esn, std::vector<std::string>& problems)
{
    if (esn == 0)
        return;
    char hex[9];
    // Eight lowercase hex digits with leading zeros: ESN 0x9f3a2c41 gives "9f3a2c41" and 0x1f
    // gives "0000001f".
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(esn));
    const std::string& token = PendingEsnToken();
    auto settle = [&](nlohmann::json& v) {
        if (!v.is_string())
            return;
        std::string path = v.get<std::string>();
        // Only the component that holds the token is renamed, so a folder named with the token
        // moves together with everything in it.
        const std::string from = ComponentWithToken(path, token);
        if (from.empty())
            return;
        std::string to = from;
        ReplaceAll(to, token, hex);
        std::error_code ec;
        if (std::filesystem::exists(from, ec)) {
            // A file replaces one of its name whole; a folder never goes over another.
            if (std::filesystem::is_directory(from, ec) && std::filesystem::exists(to, ec))
                problems.push_back(to + " exists already: the job's copy stays " + from);
            else if (std::filesystem::rename(from, to, ec); ec)
                problems.push_back("cannot rename " + from + " to " + to + ": " + ec.message());
        }
        if (!std::filesystem::exists(from, ec))
            ReplaceAll(path, token, hex);
        v = path;
    };
    // Only top-level strings, and strings directly inside top-level arrays, are looked at; nested
    // objects are not searched.
    for (auto& [k, v] : values.items()) {
        if (v.is_array())
            for (auto& e : v)
                settle(e);
        else
            settle(v);
    }
}

} // namespace tn6200::cli
