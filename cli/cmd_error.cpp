// tn6200 error N: what an error number tells the operator, as the error window and the error
// login file show it.
#include "cli/commands.h"
#include "cli/outcome.h"
#include "cli/job_output.h"
#include "ui/terminal_operator.h"

#include <iostream>

namespace tn6200::cli {

void RegisterError(CLI::App& app, CommandContext& ctx)
{
    struct Opts {
        int number = 0;
        bool json = false;
    };
    auto o = std::make_shared<Opts>();
    auto* cmd = app.add_subcommand(
        "error", "Print the texts of an error number: its location (the job and step, number rounded "
                 "down to thousands) and contents (the remainder), and the error report that the error "
                 "login file holds. Numbers without texts print empty texts.");
    cmd->add_option("N", o->number, "The error number, e.g. 111026")->required();
    cmd->add_flag("--json", o->json, "Print JSON");
    cmd->callback([o, &ctx] {
        // Outside a job there are no job files: their places are marked.
        ErrorTextSources sources;
        sources.lastFailingFile = "<file>";
        const ErrorReportFiles files{"<image file>", "<PRL file>", "<script file>"};
        const auto d = DescribeError(o->number, sources, files, std::string());
        if (o->json) {
            // The report as the error login file holds it, a line each.
            auto report = nlohmann::json::array();
            std::string line;
            for (char c : d.report + "\n") {
                if (c == '\r')
                    continue;
                if (c == '\n') {
                    report.push_back(line);
                    line.clear();
                } else {
                    line += c;
                }
            }
            while (!report.empty() && report.back() == "")
                report.erase(report.size() - 1);
            PrintJson({{"result", 1},
                       {"number", d.number},
                       {"location", d.location},
                       {"contents", d.contents},
                       {"report", report}});
        } else {
            // The report holds the message text after the number.
            std::cout << TerminalSafe(d.report, true);
        }
        ctx.status = kExitOk;
    });
}

} // namespace tn6200::cli
