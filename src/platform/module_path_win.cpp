#include "platform/paths.h"

#include <windows.h>

namespace tn6200::platform {

std::string ThisModulePath()
{
    // The module that holds this function: TN6200.dll in a host, the program itself otherwise.
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&ThisModulePath), &module))
        return {};
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return {};
    return std::string(path, n);
}

} // namespace tn6200::platform
