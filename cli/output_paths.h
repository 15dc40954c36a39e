#pragma once
// Output paths that name their handset: {port} (the device's base name, e.g. ttyUSB0, or COMn as
// given), {com} (COMn, the COM number the job goes by), {time} (when the job started, UTC) and
// {esn} (the handset's ESN, known once the job has read it: the file is written under a name of
// this process's own and renamed when the job ends).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tn6200::cli {

// "ttyUSB0" for "/dev/ttyUSB0", "COM3" for "COM3".
std::string PortBaseName(const std::string& port);
// {port}, {com} and {time} replaced; {esn} left for the job.
std::string ExpandPortPlaceholders(const std::string& text, const std::string& port, int com, const std::string& time);
// The words of a job command that name files or folders it writes (the value of --out, and of
// --folder where the command copies into it).
std::vector<std::string> OutputPathsOf(const std::vector<std::string>& job);

// The stand-in for {esn} in this process's paths until the ESN is known.
const std::string& PendingEsnToken();
// The command line's words with {esn} made this process's stand-in in the values of --out,
// --folder and --backup-folder.
std::vector<std::string> WithPendingEsn(std::vector<std::string> words);
// Once the job read the ESN (esn != 0): every file or folder named in the values whose name holds
// the stand-in is renamed to hold the ESN ("9f3a2c41"), and the values say the new names. A name
// already taken is left alone (the job's file keeps its stand-in name) and reported in problems.
void SettleEsnPaths(nlohmann::json& values, std::uint32_t esn, std::vector<std::string>& problems);

} // namespace tn6200::cli
