// The error login file: model, local date and time, the error text and the last received
// frames, one file per COM port next to the library's module file.
#include "tn6200/dadared.h"

#include "platform/environment.h"
#include "platform/paths.h"

#include <cstdio>
#include <string>

namespace tn6200 {

int DADAred::MakeErrorLoginFile(const std::string& errorText, int port)
{
    auto& env = Env();
    char name[48];
    std::snprintf(name, sizeof name, "%cerror_login_COM%d.txt", platform::kPathSep, port + 1);
    const std::string path = platform::FolderOf(env.modulePath) + name;

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        if (env.op != nullptr)
            env.op->MessageBox("can't make login file", "TN6200", platform::kMbOk);
        return 0;
    }
    const std::tm t = env.clock->LocalTime();
    std::string head = "MODEL : TN6200\r\n\r\n";
    char date[96];
    std::snprintf(date, sizeof date, "DATE : %d.%d.%d  %d:%d:%d\r\n\r\n", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    head += date;
    head += errorText;
    head += "\r\n";
    std::fwrite(head.data(), 1, head.size(), f);
    for (const auto& entry : m_PacketQue) {
        std::fwrite(entry.data(), 1, entry.size(), f);
        std::fwrite("\r\n", 1, 2, f);
    }
    std::fclose(f);
    return 1;
}

} // namespace tn6200
