// tn6200 manpage and tn6200 completion: the manual page and the bash completion, written from the
// command table at the time they are asked for, and the port map's COMn names for the completion.
#include "build_version.h"
#include "cli/commands.h"
#include "cli/help_docs.h"
#include "platform/file_replace.h"
#include "platform/profile.h"
#include "platform/serial_port_posix.h"

#include <filesystem>
#include <iostream>

namespace tn6200::cli {

namespace {

// The text on stdout, or as the file out (replaced only when written whole).
int Emit(const std::string& command, const std::string& text, const std::string& out)
{
    if (out.empty()) {
        std::cout << text;
        return kExitOk;
    }
    std::string error;
    if (!platform::ReplaceFileContent(
            out, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), &error)) {
        std::cerr << "tn6200 " << command << ": " << error << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

void RegisterDocs(CLI::App& app, CommandContext& ctx)
{
    auto out = std::make_shared<std::string>();
    // Hidden (no group): the build writes the installed manual page with it.
    auto* man = app.add_subcommand("manpage", "Print the manual page tn6200(1) in roff.")->group("");
    man->add_option("--out", *out, "Write it into FILE");
    man->callback([&app, out, &ctx] {
        ctx.status = Emit("manpage", ManPage(app, std::string("tn6200 ") + TN6200_LIBRARY_VERSION), *out);
    });

    auto* completion = app.add_subcommand(
        "completion", "Shell completion: 'completion bash' prints the bash completion script (put it in "
                      "~/.local/share/bash-completion/completions/tn6200); 'completion ports' lists the "
                      "COMn names of the port map.");
    completion->require_subcommand(1, 1);
    auto bashOut = std::make_shared<std::string>();
    auto* bash = completion->add_subcommand("bash", "Print the bash completion script.");
    bash->add_option("--out", *bashOut, "Write it into FILE");
    bash->callback([&app, bashOut, &ctx] { ctx.status = Emit("completion bash", BashCompletion(app), *bashOut); });
    auto* ports = completion->add_subcommand(
        "ports", "List the COMn names that the port map under [Ports] maps to a device, 'auto' and the serial devices.");
    ports->callback([&ctx] {
        platform::ProfileStore profile(platform::DefaultProfilePath());
        platform::PosixSerialOpener opener(&profile);
        for (int i = 0; i < 256; ++i)
            if (!opener.DeviceFor(i).empty())
                std::cout << "COM" << i + 1 << "\n";
        // The serial devices of this PC, by their stable names too, and the automatic choice.
        std::cout << "auto\n";
        std::error_code ec;
        for (const char* folder : {"/dev/serial/by-id", "/dev"})
            for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                if (std::string(folder) != "/dev" || name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0)
                    std::cout << it->path().string() << "\n";
            }
        ctx.status = kExitOk;
    });
}

} // namespace tn6200::cli
