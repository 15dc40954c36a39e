#pragma once
// The operator: whoever reads the messages of a job and answers its questions. Backends (the
// terminal, a silent one, a recording one for tests) live in the ui layer; the lower layers see
// only this interface.
#include <string_view>

namespace tn6200::platform {

// Message box styles and answers, with the values the library has always used.
inline constexpr unsigned kMbOk = 0x0;
inline constexpr unsigned kMbOkCancel = 0x1;
inline constexpr unsigned kMbYesNo = 0x4;
inline constexpr unsigned kMbIconError = 0x10;
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

class Operator {
public:
    virtual ~Operator() = default;
    // Show a message; questions (OK/Cancel, Yes/No) return the operator's answer.
    virtual int MessageBox(std::string_view text, std::string_view caption, unsigned style) = 0;
};

// Shows nothing; every question takes the answer that changes nothing on the handset.
class SilentOperator : public Operator {
public:
    int MessageBox(std::string_view, std::string_view, unsigned style) override
    {
        if ((style & 0xF) == kMbYesNo)
            return kIdNo;
        return (style & 0xF) == kMbOk ? kIdOk : kIdCancel;
    }
};

} // namespace tn6200::platform
