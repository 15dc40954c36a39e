// What each command changes on the handset, as one table: the sentence is added to the command's
// help (and so to the manual page). A command missing from the table says nothing, which the
// tests of the command line catch.
#include "cli/commands.h"
#include "cli/help_docs.h"

#include <map>

namespace tn6200::cli {

namespace {

// Built once, on the first call, and shared by reference afterwards. Keys are full command paths
// with one blank between names, exactly as Apply builds them, so "efs ls" matches the ls
// subcommand of efs; a key spelled any other way never matches and its command gets no sentence.
const std::map<std::string, const char*>& Effects()
{
    static const std::map<std::string, const char*> table{
        {"sim", "nothing; it is a handset of its own, on a pseudo-terminal"},
        {"raw", "whatever the request does (with --dm the handset is first taken offline in DM mode)"},
        {"demo", "nothing on a real handset; it starts a virtual one"},
        {"error", "nothing"},
        {"script check", "nothing; the script is only read"},
        {"ports", "nothing (--probe opens each port once)"},
        {"dm", "the handset is left offline in DM mode"},
        {"efs ls", "nothing but DM mode, offline"},
        {"efs stat", "nothing but DM mode, offline"},
        {"efs get", "nothing but DM mode, offline"},
        {"efs put", "the file is written, replacing one of that name (DM mode, offline)"},
        {"efs rm", "the file or folder is removed (DM mode, offline)"},
        {"efs mkdir", "the folder is made (DM mode, offline)"},
        {"efs backup", "nothing but DM mode, offline"},
        {"efs restore", "each folder of the copy is cleared and written again (DM mode, offline)"},
        {"prl write", "the PRL of the NAM(s) is replaced, then the handset is reset"},
        {"prl read", "nothing but DM mode, offline"},
        {"image info", "nothing; the image file is only read"},
        {"image make-test", "nothing; it writes an image file for the virtual handset"},
        {"eri write", "/eri/eri.bin is replaced, then the handset is reset"},
        {"eri read", "nothing but DM mode, offline"},
        {"provision", "the folder's files are written into the file system, then the handset is reset"},
        {"nv read", "nothing but DM mode, offline"},
        {"nv write", "the NV item is written"},
        {"nv edit", "the NV items changed in the page are written when Write is pressed (DM mode, offline); "
                    "the keys are locked again at Exit"},
        {"nv backup", "nothing but DM mode, offline"},
        {"nv restore", "the file's NV items are written, then the handset is reset"},
        {"data-backup read", "nothing but DM mode, offline"},
        {"data-backup write", "the NV items and the file system of the folder are written back"},
        {"script run", "PRL, ERI, Brew content and the NV script are written and the call timers kept, then the "
                       "handset is reset; with --mode 0 or 1 the user's data is erased first"},
        {"upgrade", "the firmware is flashed; the full upgrade writes back every NV item (saved in a backup "
                    "file first), the file tree and the PRLs; modes 0 and 1 only the factory items, the rest is "
                    "lost; then the script, PRL and ERI given, then a reset"},
        {"bin-download", "the image is flashed and the factory items and keys (saved in a backup file first) "
                         "written back, then a reset; files, PRLs, settings and the service code are lost"},
        {"board-download", "the image is flashed, the factory items (saved in a backup file first) and the PRL "
                           "written; NOR images also get the ERI, the test tone and the Brew content; anything "
                           "else the board held is lost"},
        {"refurbish", "the data area is erased; the factory items and keys (saved in a backup file first) are "
                      "written back, then the Brew tree and the script when given"},
        {"emergency", "the image is flashed into a handset that waits in download mode"},
        {"efs export", "nothing but DM mode, offline; the handset is reset at the end"},
        {"efs import", "the chosen folders are cleared and written from the copy, then the handset is reset"},
        {"station", "what the job command changes, on every handset of the list"},
        {"doctor", "nothing; it looks at this PC only"},
        {"history", "nothing; it reads the service records"},
        {"udev-rule", "nothing; it reads the port's USB device on this PC"},
        {"completion bash", "nothing"},
        {"completion ports", "nothing"},
    };
    return table;
}

// Walks the command tree depth first, carrying the path of names from the root: the root has the
// empty path, a top-level command its own name, and each level below adds a blank and its name,
// e.g. "" to "nv" to "nv read".
void Apply(CLI::App& cmd, const std::string& path)
{
    // Only subcommands with a group are followed; a hidden one (empty group) is neither described
    // nor walked into.
    auto subs = cmd.get_subcommands([](CLI::App* s) { return !s->get_group().empty(); });
    // Only leaves get a sentence: "efs" has visible subcommands, so the table needs "efs ls" and
    // the rest, not "efs". A command whose only subcommands are hidden counts as a leaf here.
    if (subs.empty()) {
        const auto it = Effects().find(path);
        // The sentence is appended after a line break and closed with a full stop: for "error" the
        // description gains "\nOn the handset: nothing.". A path not in the table leaves the
        // description as it was.
        if (it != Effects().end())
            cmd.description(cmd.get_description() + "\nOn the handset: " + it->second + ".");
        // The root's empty path is not in the table, so an app with no visible subcommands is left
        // unchanged.
        return;
    }
    for (CLI::App* sub : subs)
        Apply(*sub, path.empty() ? sub->get_name() : path + " " + sub->get_name());
}

} // namespace

// Each call appends the sentences again, and a command registered after the call gets none, so it
// belongs after every Register function has run.
void AddHandsetEffects(CLI::App& app) { Apply(app, ""); }

} // namespace tn6200::cli
