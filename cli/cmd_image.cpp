// tn6200 image info FILE: what the flash download engine makes of an image file; tn6200 image
// make-test FILE: a NOR image for the virtual handset.
#include "cli/commands.h"
#include "cli/outcome.h"
#include "cli/job_output.h"
#include "download/image.h"
#include "sim/test_image.h"
#include "ui/terminal_operator.h"

#include <cstdio>
#include <iostream>

namespace tn6200::cli {

// Adds "image" with exactly one of info or make-test; the option struct of each lives in a
// shared_ptr that its callback captures.
void RegisterImage(CLI::App& app, CommandContext& ctx)
{
    auto* image = app.add_subcommand("image", "Look at firmware image files.");
    image->require_subcommand(1, 1);
    struct Opts {
        std::string file;
        bool json = false;
    };
    auto o = std::make_shared<Opts>();
    auto* info = image->add_subcommand(
        "info", "Print an image's size, whether it is flashed as NOR or NAND (32 MiB and more: NAND page "
                "records), and its check header (the tag at 0x4C, version 1, the two EFS values).");
    info->add_option("FILE", o->file, "The image file")->required();
    info->add_flag("--json", o->json, "Print JSON");
    info->callback([o, &ctx] {
        std::string error;
        // InspectImage returns an empty result with error filled when the file cannot be
        // inspected. That case ends as result 0 through FinishCommand.
        const auto i = image::InspectImage(o->file, error);
        if (!i) {
            ctx.status = FinishCommand("image info", {0, error, ""}, o->json);
            return;
        }
        const char* kind = i->nand ? "NAND" : "NOR";
        if (o->json) {
            // The version byte as found (0 without the tag); the EFS values are 0 without a header.
            nlohmann::json j{{"size", i->size},
                             {"kind", kind},
                             {"check_header", i->header.valid},
                             {"header_version", i->header.tagFound ? i->header.version : 0},
                             {"efs_id1", i->header.efsId1},
                             {"efs_id2", i->header.efsId2}};
            j["result"] = 1;
            PrintJson(j);
        } else {
            std::cout << "size: " << i->size << "\nkind: " << kind << "\n";
            // Three cases: a valid header prints the version and both EFS values; a tag without a
            // valid header prints only its version; no tag prints "no".
            if (i->header.valid) {
                // The cast prints the version as a number even when it is held in a
                // character-sized type.
                std::cout << "check header: yes (version " << static_cast<int>(i->header.version) << ")\n"
                          << "efs id 1: " << i->header.efsId1 << "\nefs id 2: " << i->header.efsId2 << "\n";
            } else if (i->header.tagFound) {
                std::cout << "check header: no (tag with version " << static_cast<int>(i->header.version) << ")\n";
            } else {
                std::cout << "check header: no\n";
            }
        }
        ctx.status = kExitOk;
    });

    struct MakeOpts {
        std::string file;
        // The default 1 << 20 is 1048576 bytes, which lies inside the --size range.
        std::uint64_t size = 1 << 20;
        std::string versionDir = "TN6200V2";
    };
    auto m = std::make_shared<MakeOpts>();
    auto* make = image->add_subcommand(
        "make-test", "Write a NOR test image for the virtual handset (tn6200 sim): after it is flashed the "
                     "handset reports the image's software directory. Not firmware for a real handset.");
    make->add_option("FILE", m->file, "The image file to write (its name should start with TN62)")->required();
    // (32 << 20) - 1 is 33554431, one byte under the 32 MiB point where info reports NAND, so
    // every image this writes is NOR.
    make->add_option("--size", m->size, "Size in bytes (below 32 MiB: NOR)")->check(CLI::Range(4096, (32 << 20) - 1));
    make->add_option("--version-dir", m->versionDir, "The software directory the image carries (8 characters)");
    make->callback([m, &ctx] {
        sim::NorImageOptions opts;
        opts.size = m->size;
        opts.versionDir = m->versionDir;
        std::string error;
        // A write failure prints the error to stderr and exits with kExitFailed; nothing is
        // printed on stdout.
        if (!sim::WriteNorImage(m->file, opts, error)) {
            std::cerr << "tn6200 image make-test: " << TerminalSafe(error) << "\n";
            ctx.status = kExitFailed;
            return;
        }
        std::cout << "image: " << TerminalSafe(m->file) << "\n";
        ctx.status = kExitOk;
    });
}

} // namespace tn6200::cli
