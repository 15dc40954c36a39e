// What both systems' replacing files share: giving up, the error text and the one-call replacement.
#include "platform/file_replace.h"

#include <cstring>

namespace tn6200::platform {

std::string ReplacingFile::ErrorText() const
{
    if (error_ == 0)
        return {};
    return requested_ + ": " + std::strerror(error_);
}

bool ReplaceFileContent(const std::string& target, std::span<const std::uint8_t> bytes, std::string* error,
                        ReplaceOptions options)
{
    ReplacingFile file(target, options);
    const bool ok = file.Open() && file.Write(bytes.data(), bytes.size()) && file.Commit();
    if (!ok && error != nullptr)
        *error = file.ErrorText();
    return ok;
}

ReplacingFile::~ReplacingFile() { Abandon(); }

bool ReplacingFile::Fail(int err)
{
    if (!failed_) {
        error_ = err;
        failed_ = true;
    }
    Abandon();
    return false;
}

} // namespace tn6200::platform
