/*
 * Converts handset file names to PC names and back, and checks them before they become PC path
 * components. EscapeName swaps each character found in the escape table for its "%nn" code.
 * UnescapeName turns the codes back one table row at a time. PcFolderOf walks a handset folder
 * path, escapes each non-empty component and joins the components with platform::JoinPath. The two
 * safety checks share the same component walk as PcFolderOf.
 */
#include "efs/efs_names.h"

#include "platform/paths.h"

namespace tn6200::efs {

namespace {

// One escape rule: the character and the code that stands for it on the PC.
struct Escape {
    char ch;
    const char* code;
};
// In the order the codes are turned back.
constexpr Escape kEscapes[] = {
    {'"', "%34"}, {':', "%58"}, {'*', "%42"}, {'?', "%63"}, {'<', "%60"}, {'>', "%62"},
};

// Copies s, replacing every non-overlapping occurrence of from with to, scanning from left to
// right. For example, ReplaceAll("a%58b%58", "%58", ":") gives "a:b:".
std::string ReplaceAll(const std::string& s, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(s.size());
    std::size_t start = 0;
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, start)) {
        out.append(s, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    out.append(s, start, std::string::npos);
    return out;
}

} // namespace

std::string EscapeName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        const Escape* e = nullptr;
        // The characters in the table are distinct, so each character matches at most one entry.
        for (const auto& x : kEscapes)
            if (x.ch == c)
                e = &x;
        if (e != nullptr)
            out += e->code;
        else
            out.push_back(c);
    }
    return out;
}

std::string UnescapeName(std::string_view name)
{
    std::string s(name);
    // Each pass replaces one code across the whole string and works on the result of the pass
    // before it.
    for (const auto& e : kEscapes)
        s = ReplaceAll(s, e.code, std::string_view(&e.ch, 1));
    return s;
}

bool IsSafeEntryName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

bool IsSafeFolderPath(std::string_view path)
{
    if (path.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // The loop runs while start <= size, so the text after the last '/' is visited even when it is
    // empty. For example, "/a/b" gives the components "", "a" and "b".
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view comp = path.substr(start, end - start);
        // Leading, trailing or doubled slashes produce empty components.
        if (!comp.empty() && !IsSafeEntryName(comp))
            return false;
        start = end + 1;
    }
    return true;
}

std::string PcFolderOf(std::string_view phoneFolder)
{
    std::string out;
    std::size_t start = 0;
    // Uses the same walk as IsSafeFolderPath. For example, "/a/b:c" becomes JoinPath(JoinPath("",
    // "a"), "b%58c").
    while (start <= phoneFolder.size()) {
        std::size_t end = phoneFolder.find('/', start);
        if (end == std::string_view::npos)
            end = phoneFolder.size();
        const std::string_view comp = phoneFolder.substr(start, end - start);
        if (!comp.empty())
            out = platform::JoinPath(out, EscapeName(comp));
        start = end + 1;
    }
    return out;
}

} // namespace tn6200::efs
