#pragma once
// What a job hands back to whoever ran it: one value, the same for every job. The job fills in
// what it knows (its result number, the files it made or kept, what it passed over, its log);
// the runner that wraps every job adds what all jobs share (the line's cause, the handset's
// identity, the step log, the error number's texts). Everything that reports a job — the
// exported function's 1 or 0, the host's result cell, the error window, the error login file,
// the command line's text and JSON — is made from it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tn6200 {

// The roles of the files a job leaves on the PC; the command line prints each under its role.
namespace file_role {
inline constexpr std::string_view kNvBackup = "nv_backup";         // NV items saved before a flash
inline constexpr std::string_view kKeptPrl = "kept_prl";           // a PRL copy not written back
inline constexpr std::string_view kKeptEfsTree = "kept_efs_tree";  // a file-tree copy not written back
inline constexpr std::string_view kRefurbishBackup = "backup";     // factory items and keys of a refurbish
inline constexpr std::string_view kEfsFolder = "efs";              // the data backup's file tree
inline constexpr std::string_view kCopyFolder = "folder";          // the EFS copy jobs' folder
inline constexpr std::string_view kOtherHandsetCopy = "moved_aside"; // another handset's copy, renamed
} // namespace file_role

struct JobFile {
    std::string role;
    std::string path;
};

// One entry of the step log: the step's code and its time ("MMSS").
struct JobStep {
    std::string name;
    std::string time;
};

struct JobOutcome {
    // 1 when the job did its work; else its error number, or 0 for a failure without one.
    int result = 0;
    // What the exported function returns for it (the family's rule: some count any non-zero
    // result as done).
    int exported = 0;

    // ---- the error number's texts (empty on success) ----
    std::string location;
    std::string contents; // the detail text, with the line's cause
    std::string message;  // "Location : ...\r\n\r\nContents : ..."
    std::string report;   // the error report, as the error login file holds it
    // What happened to the line during the job ("handset disconnected (...)"), or empty; and
    // whether the line failed (then work the handset did not confirm is not done).
    std::string lineCause;
    bool lineFailed = false;
    // The job's own words for why it failed, where its number does not say it (a failure with
    // no number, a refused file, a step of the silent family).
    std::string reason;

    // ---- what the job left on the PC ----
    std::vector<JobFile> made; // files it wrote for the user (a backup, a copy)
    std::vector<JobFile> kept; // copies it kept because it ended before writing them back

    // ---- what it passed over ----
    std::vector<std::string> skipped;   // PC files not taken, each with its reason
    std::vector<std::string> notCopied; // what a copy job was asked for and did not copy

    // ---- what it copied (the EFS copy jobs) ----
    std::vector<std::string> copied; // the categories or folders
    int copiedFiles = 0;
    bool touchedHandset = true;      // false when the operator cancelled before anything was asked

    // ---- the handset and the steps ----
    std::uint32_t esn = 0;   // 0 when the job did not read it
    std::string version;     // the handset's version tag, when the job handed one to the host
    std::vector<JobStep> steps;
    std::vector<std::string> log; // the script jobs' log, one line a step

    JobOutcome() = default;
    // A job with nothing to tell but its number.
    JobOutcome(int r) : result(r) {} // NOLINT: implicit on purpose


    bool Succeeded() const { return exported == 1; }
    // The result as the operator reads it: 1 only when the exported function succeeded and the
    // line held; else the error number (0 when there is none).
    int ConfirmedResult() const
    {
        if (exported == 1)
            return lineFailed ? 0 : 1;
        return result == 1 ? 0 : result;
    }
    // The path of the first file of a role made (or kept), or "".
    std::string Made(std::string_view role) const { return First(made, role); }
    std::string Kept(std::string_view role) const { return First(kept, role); }
    std::vector<std::string> AllKept(std::string_view role) const
    {
        std::vector<std::string> paths;
        for (const auto& f : kept)
            if (f.role == role)
                paths.push_back(f.path);
        return paths;
    }
    void AddMade(std::string_view role, std::string path)
    {
        if (!path.empty())
            made.push_back({std::string(role), std::move(path)});
    }
    void AddKept(std::string_view role, std::string path)
    {
        if (!path.empty())
            kept.push_back({std::string(role), std::move(path)});
    }

private:
    static std::string First(const std::vector<JobFile>& files, std::string_view role)
    {
        for (const auto& f : files)
            if (f.role == role)
                return f.path;
        return {};
    }
};

} // namespace tn6200
