#pragma once
// PC paths: the platform's separator, and one helper each for the folder and the file name of
// a path.
#include <string>

namespace tn6200::platform {

inline constexpr char kPathSep = '/';

// The text before the last separator ("" when there is none).
std::string FolderOf(const std::string& path);
// The text after the last separator (the whole path when there is none).
std::string FileNameOf(const std::string& path);
// a + separator + b, without doubling a separator.
std::string JoinPath(const std::string& a, const std::string& b);
// Create a folder and its parents; true when it exists afterwards.
bool MakeDirectories(const std::string& folder);
// The path of the loaded library (or program) file that holds this code.
std::string ThisModulePath();

} // namespace tn6200::platform
