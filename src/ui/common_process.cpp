#include "ui/common_process.h"

#include <cstdio>

namespace tn6200 {

CCommonProcess::CCommonProcess(platform::Environment& env, SharedState& shared) : env_(env), shared_(shared) {}

void CCommonProcess::OpenProgress()
{
    if (shared_.noProgress || window_.open)
        return;
    const int mode = callerMode_ ? callerMode_() : 2;
    const int port = portIndex_ ? portIndex_() : 0;
    window_ = ProgressWindow{};
    window_.open = true;
    char title[48];
    std::snprintf(title, sizeof title, "COM%d : Download ...", port + 1);
    window_.title = title;
    window_.placement = PlaceProgressWindow(mode, port);
    window_.fields[kFieldDetail] = std::string(1, ' ');
    window_.fields[kFieldStatus] = std::string("Connecting...");
    window_.startMs = window_.nowMs = env_.clock->NowMs();
}

void CCommonProcess::CloseProgress()
{
    if (closePort_)
        closePort_();
    window_.open = false;
}

void CCommonProcess::SetRange(int count)
{
    if (!Active())
        return;
    window_.lower = 0;
    window_.upper = count;
    window_.position = 0;
}

void CCommonProcess::Step()
{
    if (!Active())
        return;
    ++window_.position;
}

void CCommonProcess::SetText(int controlId, const std::string& text)
{
    if (!Active())
        return;
    window_.fields[controlId] = text;
}

void CCommonProcess::ShowSizeFields(bool on)
{
    if (!Active())
        return;
    window_.sizeFields = on;
    if (on) {
        window_.fields[kFieldSlash] = std::string(1, '/');
    } else {
        window_.fields[kFieldSlash].clear();
        window_.fields[kFieldDone].clear();
        window_.fields[kFieldTotal].clear();
    }
}

void CCommonProcess::UpdateElapsed()
{
    if (!Active())
        return;
    window_.nowMs = env_.clock->NowMs();
    window_.fields[kFieldElapsed] = ElapsedText(window_.nowMs - window_.startMs);
}

} // namespace tn6200
