// tn6200 raw: one request/response exchange, as a host would make it through DADAred; with --dm
// the library first brings the handset into DM mode on the port.
#include "api/context.h"
#include "cli/commands.h"
#include "cli/port_option.h"
#include "cli/hex.h"
#include "cli/outcome.h"
#include "phone/packet_cursor.h"
#include "phone/packets.h"
#include "tn6200/dadared.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

namespace tn6200::cli {

namespace {
// What an exchange's result other than a matching reply means.
std::string RawResultText(int result)
{
    // This text is used only as the JSON "reason" when the exchange returned something other than
    // 1 and no rejection was recognised. For example, 5 gives "no reply in time", and a value with
    // no case here, such as 4, gives "the exchange failed with result 4".
    switch (result) {
    case 2:
        return "the handset answered another command";
    case 3:
        return "the reply was not a whole frame";
    case 5:
        return "no reply in time";
    case 8:
        return "the handset refused the frame's check (download mode)";
    case -1:
        return "the port is closed";
    case -2:
        return "the line is gone (hung up or unplugged)";
    default:
        return "the exchange failed with result " + std::to_string(result);
    }
}
} // namespace

void RegisterRaw(CLI::App& app, CommandContext& ctx)
{
    // The defaults are 38400 bit/s and a 1000 ms time-out for the whole response.
    struct Opts {
        std::string port;
        int com = 0;
        int baud = 38400;
        bool dload = false;
        bool dm = false;
        int timeout = 1000;
        bool json = false;
        std::vector<std::string> hex;
    };
    auto o = std::make_shared<Opts>();
    auto* cmd = app.add_subcommand("raw", "Send one request packet and print the response.\n"
                                          "Prints 'result: R' (1 matching reply, 2 other reply, 3 bad "
                                          "frame, 5 time-out, 8 download-mode bad-check NAK, -1 port "
                                          "closed, -2 line gone: hung up or unplugged) and the decoded "
                                          "response without its check bytes; with --dm first 'dm: D' (1 in DM mode, 2 not).");
    AddPortOption(cmd, o->port);
    AddComOption(cmd, o->com);
    cmd->add_option("--baud", o->baud, "Line speed (with --dm: the speed DM entry found)")->check(CLI::PositiveNumber);
    cmd->add_flag("--dload", o->dload, "Download-mode framing (three flags before the frame, 0x02 accepted)");
    cmd->add_flag("--dm", o->dm, "Enter DM mode first (AT commands and probes, offline, version query)");
    cmd->add_option("--timeout", o->timeout, "Time-out in ms for the whole response")->check(CLI::NonNegativeNumber);
    cmd->add_flag("--json", o->json, "Print JSON");
    // expected(1, -1) takes one or more words. The callback joins them into a single string, so
    // spacing between bytes is free.
    cmd->add_option("HEX", o->hex, "The request in hex, as one or several words: 00, 4B 13 00 00 or 4B130000")
        ->required()
        ->expected(1, -1);
    cmd->callback([o, &ctx] {
        std::string words;
        // The words are joined with single spaces, so {"4B", "130000"} reaches ParseHex as "4B
        // 130000".
        for (const auto& w : o->hex)
            words += (words.empty() ? "" : " ") + w;
        auto bytes = ParseHex(words);
        // A request must be 1 to kDiagReqSize bytes, because it is copied into the fixed request
        // buffer below. An unparsable, empty or oversized request sets the usage status, not the
        // failure status.
        if (!bytes || bytes->empty() || bytes->size() > kDiagReqSize) {
            std::cerr << "tn6200 raw: HEX must be 1.." << kDiagReqSize << " bytes as pairs of hex digits\n";
            ctx.status = kExitUsage;
            return;
        }
        CliEnv env(ctx.global);
        int index = 0;
        std::string error;
        // ResolvePort turns --port or --com into the port index that both the DM entry and
        // CommOpen use. If it fails, the run ends with kExitFailed before any port is touched.
        if (!env.ResolvePort(o->port, o->com, index, error)) {
            std::cerr << "tn6200 raw: " << error << "\n";
            ctx.status = kExitFailed;
            return;
        }
        // With --dm the library's own link makes the exchange on the port DM entry left open.
        std::unique_ptr<Context> lib;
        std::unique_ptr<DADAred> own;
        // Only one of `lib` and `own` is filled. `link` is a non-owning pointer to the link of
        // whichever one exists.
        DADAred* link = nullptr;
        int dm = 0;
        bool open = false;
        if (o->dm) {
            lib = std::make_unique<Context>(env.Env());
            lib->link.SetCallerInfo(2, index, 0, 0, 0);
            // `dm` keeps EnterDmModeFast's result for the "dm: D" line. Only 1 counts as an open
            // link.
            dm = lib->link.EnterDmModeFast(index);
            link = &lib->link.m_Comm;
            open = dm == 1;
            if (!open)
                std::cerr << "tn6200 raw: the handset on " << env.PortLabel(index) << " did not enter DM mode"
                          << (link->OpenError().empty() ? "" : ": " + link->OpenError()) << "\n";
        } else {
            own = std::make_unique<DADAred>(&env.Env());
            link = own.get();
            // --baud is used only on this path. With --dm, the speed is whatever DM entry found. A
            // nonzero CommOpen result means the port is open.
            open = link->CommOpen(static_cast<COMM_PORT>(index), o->baud) != 0;
            if (!open) {
                std::cerr << "tn6200 raw: cannot open " << env.PortLabel(index) << ": " << link->OpenError() << "\n";
                // The open error text is passed to PrintFixForCause under the command name "raw".
                PrintFixForCause("raw", link->OpenError());
            }
        }
        // If the port never opened, `result` stays 0. The output then reports 0 and the exit
        // status is kExitFailed.
        int result = 0;
        std::string response;
        std::string rejected; // the handset's rejection reply, in words
        if (open) {
            auto req = std::make_unique<diag_req_type>();
            auto rsp = std::make_unique<diag_rsp_type>();
            std::memcpy(req->bytes, bytes->data(), bytes->size());
            result = link->GetPacket(req.get(), rsp.get(), static_cast<int>(bytes->size()), o->timeout,
                                     o->dload ? DADAred::kModeDload : DADAred::kModeDiag);
            // The response length counts two check bytes at the end. Only the bytes before them
            // are shown, so a 6-byte reply prints 4 bytes. A reply of 2 bytes or fewer prints an
            // empty response.
            const int n = link->LastResponseLength();
            if (n > 2)
                response = ToHex(rsp->bytes, static_cast<std::size_t>(n - 2));
            // A reply that only says the request was not taken (and not a request for that code).
            const auto rejection = n > 2 && !o->dload && rsp->bytes[0] != (*bytes)[0]
                                       ? packets::CheckRejection(PacketReader(*rsp, static_cast<std::size_t>(n - 2)))
                                       : packets::Rejection::None;
            // The rejection check above runs only outside download framing, and only when the
            // reply's first byte differs from the request's first byte. A reply that echoes the
            // command code is therefore never read as a refusal.
            if (rejection != packets::Rejection::None)
                rejected = packets::RejectionName(rejection);
            if (result == DADAred::kRxLineLost)
                std::cerr << "tn6200 raw: " << link->LineCause() << "\n";
        }
        // The link is closed here whichever branch ran, before anything is printed.
        link->CommClose();
        if (o->json) {
            nlohmann::json out{{"result", result}, {"response", response}};
            if (!rejected.empty())
                out["rejected"] = rejected;
            if (o->dm)
                out["dm"] = dm;
            // A recognised rejection is preferred as the reason over the result's own text.
            if (result != 1)
                out["reason"] = !rejected.empty() ? "rejected: " + rejected : RawResultText(result);
            PrintJson(out);
        } else {
            if (o->dm)
                std::cout << "dm: " << dm << "\n";
            std::cout << "result: " << result << "\nresponse: " << response << "\n";
            if (!rejected.empty())
                std::cout << "rejected: " << rejected << "\n";
        }
        // Only result 1, a matching reply, gives kExitOk. Every other result, including 0 when the
        // port never opened, gives kExitFailed.
        ctx.status = result == 1 ? kExitOk : kExitFailed;
    });
}

} // namespace tn6200::cli
