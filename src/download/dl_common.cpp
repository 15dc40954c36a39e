/*
 * Wires the download engine to the environment, shared state, progress window and diagnostic link,
 * and routes its waits, status texts, debug lines and requests through them.
 */
#include "download/dl_common.h"

#include "download/image.h"
#include "phone/diag_link.h"
#include "phone/packet_process.h"
#include "ui/common_process.h"

namespace tn6200 {

// m_bNoProgress is bound to shared.noProgress, so when RunJob sets it, it changes the library-wide
// flag itself.
CDLCommon::CDLCommon(platform::Environment& env, SharedState& shared, CCommonProcess& progress, CDiagLink& link,
                     CPacketProcess& packets)
    : m_bNoProgress(shared.noProgress), env_(env), shared_(shared), progress_(progress), link_(link),
      packets_(packets)
{
}

void CDLCommon::Sleep(int ms) { env_.clock->SleepMs(ms); }

void CDLCommon::Status(const std::string& text) { progress_.SetText(kFieldStatus, text); }

void CDLCommon::Detail(const std::string& text) { progress_.SetText(kFieldDetail, text); }

void CDLCommon::Debug(const std::string& line)
{
    if (env_.debug != nullptr)
        env_.debug->Output(line);
}

int CDLCommon::Send(int length, int timeoutMs) { return link_.Transact(&link_.m_Req, &link_.m_Rsp, length, timeoutMs); }

// A reply counts only when Transact gave kAccepted and the link still reports itself up.
bool CDLCommon::Acknowledged(int result) const { return result == CDiagLink::kAccepted && link_.m_bLinkOk != 0; }

bool CDLCommon::IsNandImage(const std::string&) const { return image::IsNandSize(m_nImageSize); }

} // namespace tn6200
