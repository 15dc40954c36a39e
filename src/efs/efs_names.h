#pragma once
// Handset names on the PC: the escaping of the characters a PC folder copy has always stored
// as "%nn" codes, the way back, and the check that keeps a handset name inside the PC folder it
// is copied into.
#include <string>
#include <string_view>

namespace tn6200::efs {

// ':' '*' '?' '<' '>' '"' become "%58" "%42" "%63" "%60" "%62" "%34"; every other character
// (the vertical bar, backslash and slash among them) stays.
std::string EscapeName(std::string_view name);
// The codes back to their characters, in the order "%34", "%58", "%42", "%63", "%60", "%62".
std::string UnescapeName(std::string_view name);

// A name the handset listed can be one PC file or folder name: not empty, not "." or "..",
// without "/" or a NUL. Anything else would name a place outside the folder it is copied into.
bool IsSafeEntryName(std::string_view name);
// Every component of a handset folder path ("/a/b", "a/b") passes IsSafeEntryName; empty
// components (the leading "/", doubled slashes) are skipped.
bool IsSafeFolderPath(std::string_view path);

// The PC form of a handset folder path: components escaped and joined with the PC separator,
// without the leading "/".
std::string PcFolderOf(std::string_view phoneFolder);

} // namespace tn6200::efs
