#pragma once
// Items an NV write line leaves alone, by caller mode, settings flag A and whether the run is
// a script download (clear while the firmware upgrade runs its script). A protected item is
// skipped and the line succeeds.
namespace tn6200 {

bool IsProtectedScriptItem(int item, int callerMode, bool flagA, bool scriptDownload);

} // namespace tn6200
