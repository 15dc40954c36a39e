// What both platforms' replacing folders share: giving up the new folder and the error text.
#include "platform/folder_replace.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace tn6200::platform {

void ReplacingFolder::Abandon()
{
    if (temp_.empty())
        return;
    // Links inside are removed, never followed.
    std::error_code ec;
    std::filesystem::remove_all(temp_, ec);
    temp_.clear();
}

std::string ReplacingFolder::ErrorText() const
{
    if (error_ == 0)
        return {};
    return target_ + ": " + std::strerror(error_);
}

ReplacingFolder::~ReplacingFolder() { Abandon(); }

bool ReplacingFolder::Fail(int err)
{
    if (error_ == 0)
        error_ = err;
    Abandon();
    return false;
}

} // namespace tn6200::platform
