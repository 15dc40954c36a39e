/*
 * Turns an errno from a failed port call into a PortCondition and renders it as one sentence for
 * the operator. FaultOf classifies the errno with ClassifyError and stores it with the device path
 * in a PortFault. FaultText then builds the text from the condition, the errno's strerror text and
 * the optional detail. Cancelled is never produced from an errno here, and the caller fills detail
 * after FaultOf.
 */
#include "platform/port_fault.h"

#include <cerrno>
#include <cstring>

namespace tn6200::platform {

const char* ConditionName(PortCondition c)
{
    switch (c) {
    case PortCondition::Ok: return "ok";
    case PortCondition::Disconnected: return "disconnected";
    case PortCondition::DeviceLost: return "device lost";
    case PortCondition::NotFound: return "not found";
    case PortCondition::PermissionDenied: return "permission denied";
    case PortCondition::Busy: return "busy";
    case PortCondition::SystemError: return "system error";
    case PortCondition::Cancelled: return "cancelled";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

bool IsLineGone(PortCondition c) { return c == PortCondition::Disconnected || c == PortCondition::DeviceLost; }

PortCondition ClassifyError(int err)
{
    switch (err) {
    // Zero maps to Ok, so FaultOf(0, device) gives a fault whose FaultText is empty.
    case 0: return PortCondition::Ok;
    case EIO:
    case EPIPE: return PortCondition::Disconnected;
    case ENXIO:
    case ENODEV: return PortCondition::DeviceLost;
    case ENOENT: return PortCondition::NotFound;
    case EACCES:
    case EPERM: return PortCondition::PermissionDenied;
    case EBUSY: return PortCondition::Busy;
    // Any errno not listed, for example ETIMEDOUT, becomes SystemError, whose text is then the
    // strerror wording.
    default: return PortCondition::SystemError;
    }
}

PortFault FaultOf(int err, const std::string& device)
{
    PortFault f;
    f.condition = ClassifyError(err);
    f.error = err;
    f.device = device;
    return f;
}

std::string FaultText(const PortFault& f)
{
    // The text is looked up only for a nonzero errno; an empty result lets each case pick its own
    // fallback.
    const std::string why = f.error != 0 ? std::strerror(f.error) : std::string();
    switch (f.condition) {
    case PortCondition::Ok:
        return {};
    case PortCondition::Disconnected:
    case PortCondition::DeviceLost:
        // For example, EIO on /dev/ttyUSB0 gives "handset disconnected (/dev/ttyUSB0: Input/output
        // error)"; with no errno the reason reads "hung up".
        return "handset disconnected (" + f.device + ": " + (why.empty() ? "hung up" : why) + ")";
    case PortCondition::NotFound:
        return "no device at " + f.device + (why.empty() ? "" : " (" + why + ")");
    case PortCondition::PermissionDenied:
        return "permission denied on " + f.device + ": add your user to the " +
               (f.detail.empty() ? std::string("dialout") : f.detail) + " group";
    case PortCondition::Busy:
        return f.device + " is held by another program" + (f.detail.empty() ? "" : " (" + f.detail + ")");
    case PortCondition::SystemError:
        // The order is the errno text first, then the detail, then "failed".
        return f.device + ": " + (why.empty() ? (f.detail.empty() ? "failed" : f.detail) : why);
    case PortCondition::Cancelled:
        return "interrupted by the operator";
    }
    return {};
}

} // namespace tn6200::platform
