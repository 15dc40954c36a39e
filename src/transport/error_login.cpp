// The error login file: model, local date and time, the error text and the last received
// frames, one file per COM port next to the library's module file (or in the configuration
// folder when the module's folder cannot be written).
#include "transport/error_login.h"

#include "platform/file_replace.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tn6200/dadared.h"
#include "transport/service_code_mask.h"

#include <cstdio>
#include <span>

namespace tn6200 {

namespace {
constexpr mode_t kLoginFileMode = 0600;

bool WriteIn(const std::string& folder, const std::string& name, const std::string& content, std::string& path,
             std::string& error)
{
    // A module path without a folder leaves the file at the root, as the name has always been
    // built: the folder, a separator, the name.
    path = folder + platform::kPathSep + name;
    platform::ReplaceOptions options;
    options.mode = kLoginFileMode;
    options.followLink = false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
    return platform::ReplaceFileContent(path, std::span(bytes, content.size()), &error, options);
}
} // namespace

std::string ErrorLoginFileName(int port)
{
    char name[48];
    std::snprintf(name, sizeof name, "error_login_COM%d.txt", port + 1);
    return name;
}

ErrorLoginWrite WriteErrorLoginFile(const platform::Environment& env, const std::vector<std::string>& frames,
                                    const std::string& errorText, int port)
{
    const std::tm t = env.clock->LocalTime();
    char date[96];
    std::snprintf(date, sizeof date, "DATE : %d.%d.%d  %d:%d:%d\r\n\r\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    std::string content = "MODEL : TN6200\r\n\r\n";
    content += date;
    content += errorText;
    content += "\r\n";
    for (const auto& entry : frames) {
        content += MaskSecrets(entry, env.secretNvItem);
        content += "\r\n";
    }

    ErrorLoginWrite w;
    const std::string name = ErrorLoginFileName(port);
    const std::string moduleFolder = platform::FolderOf(env.modulePath);
    if (WriteIn(moduleFolder, name, content, w.path, w.moduleError)) {
        w.written = true;
        return w;
    }
    const std::string home = platform::ConfigHome();
    if (home == moduleFolder || !platform::MakeDirectories(home)) {
        w.error = w.moduleError;
        return w;
    }
    w.written = WriteIn(home, name, content, w.path, w.error);
    return w;
}

int DADAred::MakeErrorLoginFile(const std::string& errorText, int port)
{
    return MakeErrorLoginFile(errorText, port, nullptr);
}

int DADAred::MakeErrorLoginFile(const std::string& errorText, int port, std::string* writtenTo)
{
    auto& env = Env();
    const ErrorLoginWrite w = WriteErrorLoginFile(env, m_PacketQue, errorText, port);
    auto debug = [&env](const std::string& line) {
        if (env.debug != nullptr)
            env.debug->Output(line);
    };
    if (!w.written) {
        debug("error login file not written: " + w.error);
        if (env.op != nullptr)
            env.op->MessageBox("can't make login file", "TN6200", platform::kMbOk);
        return 0;
    }
    if (!w.moduleError.empty()) {
        // The operator looks for the file next to the library: say where it went instead.
        debug("error login file: " + w.moduleError);
        if (env.op != nullptr)
            env.op->MessageBox("The library's folder cannot be written; the error login file is " + w.path, "TN6200",
                               platform::kMbOk);
    }
    if (writtenTo != nullptr)
        *writtenTo = w.path;
    return 1;
}

} // namespace tn6200
