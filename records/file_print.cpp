/*
 * Fingerprints a job's output (a regular file or a folder tree) as a SHA-256 digest with a byte
 * size, and later fingerprints the same path again to tell whether it still matches. HashFile
 * streams one file through Sha256. HashFolder lists the regular files under a root, sorts their
 * relative paths and hashes a text listing of each file's own digest. Fingerprint picks between
 * the two by the path's own status and marks a failure with size -1 and an empty digest, which
 * CheckFile reports as unreadable.
 */
#include "records/file_print.h"

#include "records/sha256.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace tn6200::records {

namespace {

namespace fs = std::filesystem;

// The digest and size of one regular file; false when it cannot be read whole.
bool HashFile(const fs::path& path, std::string& digest, std::int64_t& size)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    Sha256 sha;
    std::vector<char> buf(1 << 16);
    size = 0;
    // Reads in 64 KiB chunks and counts the last short read too: a 100000-byte file gives one read
    // of 65536 and one of 34464, for a size of 100000.
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        const auto n = in.gcount();
        if (n > 0) {
            sha.Update(buf.data(), static_cast<std::size_t>(n));
            size += n;
        }
    }
    // End of file also ends the loop, with failbit set; only badbit marks a read error.
    if (in.bad())
        return false;
    digest = sha.HexDigest();
    return true;
}

// A folder: the digest of its listing ("<digest>  <relative path>\n" for each file, in path
// order), the sum of the sizes and the count.
bool HashFolder(const fs::path& root, RecordFile& f)
{
    std::error_code ec;
    std::vector<std::string> names;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec)
        return false;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            return false;
        // Symbolic links and anything that is not a regular file are left out of both the listing
        // and the count.
        if (it->is_symlink(ec) || !it->is_regular_file(ec))
            continue;
        if (names.size() >= static_cast<std::size_t>(kMaxFolderFiles)) {
            f.files = static_cast<int>(names.size());
            return false;
        }
        names.push_back(fs::relative(it->path(), root, ec).generic_string());
    }
    // Sorting makes the listing, and so its digest, independent of the order in which the
    // directory is walked.
    std::sort(names.begin(), names.end());
    Sha256 listing;
    std::int64_t total = 0;
    for (const auto& name : names) {
        std::string digest;
        std::int64_t size = 0;
        if (!HashFile(root / name, digest, size))
            return false;
        listing.Update(digest + "  " + name + "\n");
        total += size;
    }
    f.size = total;
    f.files = static_cast<int>(names.size());
    f.sha256 = listing.HexDigest();
    return true;
}

} // namespace

RecordFile Fingerprint(const std::string& role, const std::string& path)
{
    RecordFile f;
    f.role = role;
    f.path = path;
    std::error_code ec;
    // symlink_status looks at a link itself, so a link, a missing path or anything that is neither
    // a folder nor a regular file keeps size -1 and no digest.
    const auto st = fs::symlink_status(path, ec);
    if (ec)
        return f;
    if (fs::is_directory(st)) {
        f.folder = true;
        if (!HashFolder(path, f)) {
            f.size = -1;
            f.sha256.clear();
        }
        return f;
    }
    if (fs::is_regular_file(st) && !HashFile(path, f.sha256, f.size)) {
        f.size = -1;
        f.sha256.clear();
    }
    return f;
}

std::string CheckFile(const RecordFile& recorded)
{
    std::error_code ec;
    // A record without a digest is unreadable before anything is read; otherwise the digest, the
    // size and the kind must all match, so a folder now standing where a file was is changed.
    if (recorded.path.empty() || !fs::exists(fs::symlink_status(recorded.path, ec)))
        return "missing";
    if (recorded.sha256.empty())
        return "unreadable";
    const RecordFile now = Fingerprint(recorded.role, recorded.path);
    if (now.sha256.empty())
        return "unreadable";
    return now.sha256 == recorded.sha256 && now.size == recorded.size && now.folder == recorded.folder ? "intact"
                                                                                                       : "changed";
}

} // namespace tn6200::records
