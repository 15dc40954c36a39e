// tn6200 script check: parse an NV script without a handset and list the lines that would fail.
#include "cli/commands.h"
#include "nv/script_parser.h"
#include "platform/clock.h"
#include "platform/operator.h"
#include "ui/common_process.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace tn6200::cli {

namespace {

std::string OneLine(std::string s)
{
    for (char& c : s)
        if (c == '\n' || c == '\r')
            c = ' ';
    return s;
}

int CheckScript(const std::string& file, bool json)
{
    platform::VirtualClock clock;
    platform::SilentOperator op;
    platform::Environment env;
    env.clock = &clock;
    env.op = &op;
    SharedState shared;
    shared.noProgress = true;
    CCommonProcess progress(env, shared);
    CScriptParser parser(env, shared, progress);
    parser.SetCallerMode(2);
    if (parser.LoadScript(file) != 1) {
        std::cerr << "tn6200 script check: cannot read " << file << "\n";
        return kExitUsage;
    }
    const auto issues = parser.Check();
    std::size_t failing = 0;
    for (const auto& i : issues)
        failing += i.fails ? 1 : 0;

    if (json) {
        auto list = nlohmann::json::array();
        for (const auto& i : issues)
            list.push_back({{"line", i.line}, {"text", i.text}, {"reason", i.reason}, {"fails", i.fails}});
        std::cout << nlohmann::json{{"file", file}, {"lines", parser.Lines().size()}, {"failing", failing}, {"issues", list}}
                         .dump()
                  << "\n";
    } else {
        for (const auto& i : issues) {
            std::cout << file << ":" << i.line << ": " << (i.fails ? "fails: " : "note: ") << OneLine(i.reason) << "\n";
            if (!i.text.empty())
                std::cout << "    " << i.text << "\n";
        }
        std::cout << parser.Lines().size() << " lines, " << failing << (failing == 1 ? " line fails" : " lines fail")
                  << "\n";
    }
    return failing == 0 ? kExitOk : kExitFailed;
}

} // namespace

void RegisterScript(CLI::App& app, CommandContext& ctx)
{
    auto* script = app.add_subcommand("script", "NV scripts.");
    script->require_subcommand(1, 1);

    struct Opts {
        std::string file;
        bool json = false;
    };
    auto o = std::make_shared<Opts>();
    auto* check = script->add_subcommand(
        "check", "Parse an NV script without a handset and list, by line number, every line that would fail "
                 "and why (unknown item, wrong value count, item without value layout, wrong command arity, "
                 "missing EFS source file).\nExit status 0 when no line fails, 1 when one does, 2 when the "
                 "file cannot be read.");
    check->add_option("FILE", o->file, "The script file")->required();
    check->add_flag("--json", o->json, "Print JSON");
    check->callback([o, &ctx] { ctx.status = CheckScript(o->file, o->json); });
}

} // namespace tn6200::cli
