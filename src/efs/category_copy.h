#pragma once
// A category copy ("<folder>/EFS") that later reads add to: each read replaces only the folders
// of the categories it copied and keeps the others, as long as they come from the same handset.
// A small marker file in the copy names that handset's serial number; a copy of another handset
// (or of one the copy cannot name) is moved aside whole, renamed with the time, so that a later
// write never offers a previous customer's data mixed with this one's.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace tn6200::efs {

// The marker's name in the copy (never a category folder, so never written to a handset).
inline constexpr char kCopyMarker[] = "handset.txt";

// The serial number the copy's marker names; nothing when there is no readable marker.
std::optional<std::uint32_t> ReadCopyMarker(const std::string& copyFolder);
bool WriteCopyMarker(const std::string& copyFolder, std::uint32_t esn);

// Whether the folder exists and holds anything (links are not followed).
bool FolderHasEntries(const std::string& folder);

// Renames the folder to "<folder>_YYYYMMDD-hhmmss" (a number added when that is taken); the new
// name, or "" when it could not be renamed.
std::string MoveCopyAside(const std::string& folder, const std::tm& now);

// Copies every real folder and regular file of `from` into `to` (which the read filled)
// except the PC folders given (relative, as efs::PcFolderOf gives them), the marker, and what
// `to` already holds. Links and special files are not followed. False on a PC failure.
bool CopyOtherCategories(const std::string& from, const std::string& to, const std::vector<std::string>& replaced);

} // namespace tn6200::efs
