#pragma once
// PC paths: the platform's separator, and one helper each for the folder and the file name of
// a path.
#include <string>

namespace tn6200::platform {

#if defined(_WIN32)
inline constexpr char kPathSep = '\\';
// Windows takes either separator; kPathSep is the one the library writes.
inline constexpr const char* kPathSeps = "\\/";
inline constexpr bool kDriveLetters = true;
#else
inline constexpr char kPathSep = '/';
inline constexpr const char* kPathSeps = "/";
inline constexpr bool kDriveLetters = false;
#endif

// The text before the last separator ("" when there is none).
std::string FolderOf(const std::string& path);
// The text after the last separator (the whole path when there is none).
std::string FileNameOf(const std::string& path);
// Whether a path names its file from the root ("/a", and on Windows "C:\a" or "\\server\a").
bool IsAbsolutePath(const std::string& path);
// a + separator + b, without doubling a separator.
std::string JoinPath(const std::string& a, const std::string& b);
// Create a folder and its parents; true when it exists afterwards.
bool MakeDirectories(const std::string& folder);
// The path of the loaded library (or program) file that holds this code (module_path_*.cpp).
std::string ThisModulePath();

} // namespace tn6200::platform
