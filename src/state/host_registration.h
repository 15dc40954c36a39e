#pragma once
// What a host application registers with fnPassPara_Interface: host mode, where results, the
// version tag and the step log go, and the texts and words handed to the jobs. Plain data; all
// zero (host mode off) until a host registers.
#include <cstdint>
#include <string>

namespace tn6200 {

struct HostRegistration {
    // The module path buffer holds at most this many characters (and its terminator).
    static constexpr std::size_t kModulePathChars = 99;
    // Bit of the option word kept as the script download's flag.
    static constexpr std::int32_t kScriptOptionBit = 8;

    int hostMode = 0;
    int* resultCell = nullptr;
    char* versionText = nullptr;     // at least 15 bytes: the version tag after an image job
    std::int32_t reserved1 = 0;
    std::int32_t reserved2 = 0;
    int* stepCountCell = nullptr;
    char* stepNames = nullptr;       // 1000 bytes: the step name table
    char* stepTimes = nullptr;       // 1000 bytes: the step time table
    std::string text1;
    std::string text2;
    std::string text3;
    std::string scriptFileText;      // for the script download
    std::string modulePathText;      // the module path buffer in host mode
    std::int32_t optionWord = 0;
    bool scriptOptionFlag = false;   // bit 3 of the option word
    std::int32_t scriptValue = 0;
    std::int32_t scriptPartMask = 0;

    bool Active() const { return hostMode != 0; }
    // Writes a job's result into the host's result cell (when it gave one).
    void WriteResult(int value) const
    {
        if (resultCell != nullptr)
            *resultCell = value;
    }
};

} // namespace tn6200
