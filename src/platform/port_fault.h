#pragma once
// Why a serial port failed, classified once where the system call failed, and the sentence
// that tells the operator what happened and what to do about it.
#include <string>

namespace tn6200::platform {

enum class PortCondition : int {
    Ok,
    Disconnected,     // the other end hung up (EIO, a hang-up seen by poll)
    DeviceLost,       // the device itself went away (ENXIO, ENODEV): an unplugged handset
    NotFound,         // no device of that name (ENOENT when opening)
    PermissionDenied, // the user may not open it (EACCES, EPERM)
    Busy,             // another program holds it (EBUSY, exclusive use, a lock)
    SystemError,      // anything else; the errno or a reason in words is kept
    Cancelled,        // the operator asked the job to stop (set by the link, never by a port)
};

const char* ConditionName(PortCondition c);

// A line in this condition carries nothing more: it hung up or its device went away.
bool IsLineGone(PortCondition c);

// The condition an errno of a failed open, read, write or control call stands for.
PortCondition ClassifyError(int err);

struct PortFault {
    PortCondition condition = PortCondition::Ok;
    int error = 0;      // errno; 0 when there is none
    std::string device; // the device path, or the port's name when it has none
    // Busy: the programs that hold the device ("ModemManager, PID 612"); PermissionDenied: the
    // group that may open it; SystemError without an errno: the reason in words.
    std::string detail;
};

// The fault of a failed call with errno err on device.
PortFault FaultOf(int err, const std::string& device);

// The fault in one sentence for the operator, e.g. "handset disconnected (/dev/ttyUSB0:
// Input/output error)", "permission denied on /dev/ttyUSB0: add your user to the dialout
// group", "/dev/ttyUSB0 is held by another program (ModemManager, PID 612)". Empty for Ok.
std::string FaultText(const PortFault& f);

} // namespace tn6200::platform
