#pragma once
// The station's page: a read-only view of the station in a browser, a tile per port (status,
// percentage, elapsed time, ESN, result in colour) and the last records of the records
// database (the floor's when the station records to one: then every station of the floor).
// Served on the loopback address unless the operator names another with --listen; every
// request must carry the page's token and name the address served in its Host header.
#include "cli/station_view.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tn6200::records {
class Recorder;
}
namespace tn6200::platform {
class LoopbackHttpServer;
}

namespace tn6200::cli {

// "HOST:PORT" for the page (HOST a numeric address or localhost; an IPv6 one in brackets). An
// address that does not stay on this computer gives a warning that the page goes unencrypted;
// the wildcard addresses are refused (the Host check needs the address the floor uses).
bool ParseStationListen(const std::string& text, std::string& host, int& port, std::string& warning,
                        std::string& error);

// A tile's data for a port at the time given.
nlohmann::json StationTile(const StationPort& port, std::chrono::steady_clock::time_point now);

class StationPage {
public:
    StationPage();
    ~StationPage();
    StationPage(const StationPage&) = delete;
    StationPage& operator=(const StationPage&) = delete;

    // Serves the page; its address (with the token) in url, or false with the reason.
    bool Start(const std::string& listen, std::string& url, std::string& warning, std::string& error);
    // The station's ports as they are now.
    void Publish(const std::vector<StationPort>& ports);

private:
    std::string State();

    std::mutex mutex_;
    nlohmann::json tiles_ = nlohmann::json::array();
    std::string station_;
    std::unique_ptr<records::Recorder> recorder_;
    nlohmann::json records_ = nlohmann::json::array();
    std::string recordsNote_;
    std::chrono::steady_clock::time_point recordsRead_{};
    std::unique_ptr<platform::LoopbackHttpServer> server_;
};

} // namespace tn6200::cli
