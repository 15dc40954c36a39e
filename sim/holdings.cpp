/*
 * Builds a whole account of what a handset holds (its NV fields, its file tree and the PRLs of NAM
 * 0 and 1), compares two such accounts line by line, and makes a handset look used. Holdings reads
 * the handset's state and walks its file system; Differences works only on two finished accounts.
 */
#include "sim/holdings.h"

#include "sim/efs.h"
#include "sim/efs_fs.h"

#include <algorithm>

namespace tn6200::sim {

namespace {
// Walks depth-first. A folder is recorded under its path plus "/" with no bytes before its
// contents are visited. An entry that is neither a folder nor a file GetFile returns is left out.
void CollectTree(EfsFileSystem& fs, const std::string& folder, HandsetHoldings& out)
{
    for (const auto& name : fs.ListNames(folder)) {
        if (name == "." || name == "..")
            continue;
        // Joining at the root avoids a double slash: "pim" gives "/pim", then "photo1.jpg" gives
        // "/pim/photo1.jpg".
        const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
        if (fs.KindOf(path) == NodeKind::Dir) {
            out.files[path + "/"] = {};
            CollectTree(fs, path, out);
        } else if (auto bytes = fs.GetFile(path)) {
            out.files[path] = *bytes;
        }
    }
}
} // namespace

HandsetHoldings Holdings(VirtualHandset& h)
{
    HandsetHoldings out;
    out.nv.insert(h.State().nv.items.begin(), h.State().nv.items.end());
    CollectTree(Efs(h), "/", out);
    out.prl[0] = h.State().prl.nam[0];
    out.prl[1] = h.State().prl.nam[1];
    return out;
}

std::string Differences(const HandsetHoldings& a, const HandsetHoldings& b)
{
    std::string out;
    // Only items in `a` are checked, so an item held only by `b` gives no line. The key splits
    // into item and index, and an item without an index prints as ITEM/255.
    for (const auto& [key, field] : a.nv) {
        auto it = b.nv.find(key);
        if (it == b.nv.end() || it->second != field)
            out += "nv " + std::to_string(key >> 8) + "/" + std::to_string(key & 0xFF) + "\n";
    }
    for (const auto& [path, bytes] : a.files) {
        auto it = b.files.find(path);
        if (it == b.files.end())
            out += "missing " + path + "\n";
        else if (it->second != bytes)
            out += "changed " + path + "\n";
    }
    for (const auto& [path, bytes] : b.files)
        if (!a.files.count(path))
            out += "new " + path + "\n";
    for (int i = 0; i < 2; ++i)
        if (a.prl[i] != b.prl[i])
            out += "prl " + std::to_string(i) + "\n";
    return out;
}

std::vector<std::uint8_t> UsedPrl(std::size_t n, std::uint8_t seed)
{
    std::vector<std::uint8_t> prl(n);
    // The size goes first, high byte first: n = 330 gives 0x01, 0x4A.
    prl[0] = static_cast<std::uint8_t>(n >> 8);
    prl[1] = static_cast<std::uint8_t>(n & 0xFF);
    for (std::size_t i = 2; i < n; ++i)
        prl[i] = static_cast<std::uint8_t>(i * 29 + seed);
    return prl;
}

void MakeUsed(VirtualHandset& h, const std::vector<int>& changedItems)
{
    // A byte of each item changed, so that a factory value never passes for it.
    for (auto& [key, field] : h.State().nv.items)
        if (std::find(changedItems.begin(), changedItems.end(), static_cast<int>(key >> 8)) != changedItems.end())
            field[120] ^= 0x5A;
    auto& fs = Efs(h); // the factory tree laid out
    fs.MakeDirs("/user/notes");
    fs.PutFile("/user/notes/list.txt", {'m', 'i', 'l', 'k', '\n'});
    std::vector<std::uint8_t> photo(5000);
    for (std::size_t i = 0; i < photo.size(); ++i)
        photo[i] = static_cast<std::uint8_t>(i * 7 + 3);
    fs.MakeDirs("/pim");
    fs.PutFile("/pim/photo1.jpg", photo);
    h.State().prl.nam[0] = UsedPrl(330, 1);
    h.State().prl.nam[1] = UsedPrl(200, 2);
}

} // namespace tn6200::sim
