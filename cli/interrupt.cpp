#include "cli/interrupt.h"

#include "api/context.h"
#include "platform/cancel.h"

#include <csignal>
#include <unistd.h>

namespace tn6200::cli {

namespace {

volatile std::sig_atomic_t g_signals = 0;
struct sigaction g_oldInt {};
struct sigaction g_oldTerm {};
struct sigaction g_oldHup {};

extern "C" void OnInterrupt(int)
{
    if (g_signals != 0)
        ::_exit(kExitInterrupted);
    g_signals = 1;
    platform::RequestCancel();
    static constexpr char kNote[] =
        "\ninterrupted: stopping after the exchange in flight (interrupt again to quit at once)\n";
    [[maybe_unused]] const ssize_t n = ::write(2, kNote, sizeof kNote - 1);
}

} // namespace

InterruptScope::InterruptScope()
{
    g_signals = 0;
    platform::ClearCancel();
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, &g_oldInt);
    ::sigaction(SIGTERM, &sa, &g_oldTerm);
    // The terminal closing ends a job as Ctrl-C does: through its own error path.
    ::sigaction(SIGHUP, &sa, &g_oldHup);
}

InterruptScope::~InterruptScope()
{
    ::sigaction(SIGINT, &g_oldInt, nullptr);
    ::sigaction(SIGTERM, &g_oldTerm, nullptr);
    ::sigaction(SIGHUP, &g_oldHup, nullptr);
}

bool InterruptScope::Requested() { return g_signals != 0; }

std::string PutHandsetBack(Context& lib, int portIndex, JobEnd end)
{
    // The put-back's own exchanges go out; a further interrupt ends the program at once.
    platform::ClearCancel();
    CDiagLink& link = lib.link;
    std::string state;
    switch (link.HandsetModeNow()) {
    case CDiagLink::HandsetMode::AsFound:
        state = "the handset was not taken offline";
        break;
    case CDiagLink::HandsetMode::Reset:
        // Only what the handset confirmed: it took the reset; a restart is not seen from here.
        state = "the handset accepted a reset (its restart was not confirmed)";
        break;
    case CDiagLink::HandsetMode::Download:
        state = "the handset is still in download mode";
        break;
    case CDiagLink::HandsetMode::Offline: {
        if (end == JobEnd::Leave) {
            state = "the handset is offline in DM mode";
            break;
        }
        // The job's error path may have closed the port: the handset is still in DM mode, but
        // perhaps at another speed, so it is reached through DM entry again.
        bool reset = false;
        if (!link.m_Comm.LineLost()) {
            if (link.m_Comm.IsOpen())
                reset = lib.packets.ResetPhone() == 1;
            if (!reset && !link.m_Comm.LineLost() && link.EnterDmMode(portIndex) == 1)
                reset = lib.packets.ResetPhone() == 1;
        }
        if (reset) {
            state = "the handset was taken offline and has been reset";
        } else {
            const std::string cause = link.LineCause();
            state = "the handset was taken offline and could not be reset" + (cause.empty() ? "" : " (" + cause + ")");
        }
        break;
    }
    }
    lib.progress.CloseProgress();
    link.ClosePort();
    return state;
}

} // namespace tn6200::cli
