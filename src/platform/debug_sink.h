#pragma once
// The debug output channel: silent unless TN6200_DEBUG is set; tests record it.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tn6200::platform {

class DebugSink {
public:
    virtual ~DebugSink() = default;
    virtual void Output(std::string_view line) = 0;
};

// Writes each line to stderr when the environment variable TN6200_DEBUG is set (or when told to
// whatever the environment says).
class StderrDebugSink : public DebugSink {
public:
    StderrDebugSink();
    explicit StderrDebugSink(bool enabled) : enabled_(enabled) {}
    void Output(std::string_view line) override;

private:
    bool enabled_;
};

class RecordingDebugSink : public DebugSink {
public:
    void Output(std::string_view line) override
    {
        std::lock_guard<std::mutex> lock(mu_);
        lines_.emplace_back(line);
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return lines_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mu_);
        lines_.clear();
    }

private:
    mutable std::mutex mu_;
    std::vector<std::string> lines_;
};

} // namespace tn6200::platform
