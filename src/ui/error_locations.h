#pragma once
// The location codes of the jobs' error numbers, declared once: a job's error number is its
// step's location code plus the step's own result (a detail code below 1000). The jobs return
// them; the error texts read them (error_texts.cpp). Two codes name a whole error number of the
// script download (kScriptBrewReset, kScriptKeyWrite); a few have no location text of their own.
namespace tn6200::location {

// ---- the firmware upgrade: the stepped variant and the board download ----
inline constexpr int kSteppedConnect = 101000;
inline constexpr int kSteppedNvRead = 102000;
inline constexpr int kSteppedFlashNor = 103000;
inline constexpr int kSteppedReconnect = 104000; // also the refurbish's reconnection
inline constexpr int kSteppedNvWrite = 105000;
inline constexpr int kSteppedPrlWrite = 106000;
inline constexpr int kBrewTree = 107000;          // no text: the Brew tree write
inline constexpr int kSteppedScript = 108000;
// ---- the full upgrade ----
inline constexpr int kFullConnect = 109000;        // also the restore backup file job's DM entry
inline constexpr int kFullNvRead = 110000;
inline constexpr int kEfsRead = 111000;            // also the EFS copy jobs' read
inline constexpr int kFullFlash = 112000;
inline constexpr int kFullReconnect = 113000;
inline constexpr int kEfsWrite = 114000;           // also the EFS copy jobs' write
inline constexpr int kFullScript = 115000;
inline constexpr int kAfterScriptConnect = 116000;
inline constexpr int kFullNvWrite = 117000;        // also the restore backup file job's write
inline constexpr int kFullPrlWrite = 118000;
inline constexpr int kLoadImage = 119000;
inline constexpr int kModeReset = 120000;          // also the EFS copy jobs' and the restore job's reset
inline constexpr int kModelCheck = 121000;
inline constexpr int kModelCheckT85kp = 122000;
inline constexpr int kModelCheckT85zk = 123000;
inline constexpr int kNandImageRefused = 124000;
inline constexpr int kCopiesWaiting = 125000;      // the full upgrade: an earlier run's copies wait
inline constexpr int kFullPrlRead = 126000;
// ---- the BIN download ----
inline constexpr int kBinImage = 201000;           // also the emergency download's image
inline constexpr int kBinConnect = 202000;
inline constexpr int kBinNvRead = 203000;
inline constexpr int kBinFlash = 204000;           // also every NAND flash of the image jobs
inline constexpr int kBinReconnect = 205000;
inline constexpr int kBinNvWrite = 206000;
inline constexpr int kBinModeReset = 207000;
// ---- the script download ----
inline constexpr int kScriptConnect = 301000;      // no text; also the image jobs' port check
inline constexpr int kScriptPrl = 302000;          // no text
inline constexpr int kScriptCalibration = 303000;  // no text
inline constexpr int kScript = 305000;
inline constexpr int kScriptBrewReset = 305001;
inline constexpr int kScriptKeyWrite = 305002;     // also the board download's missing tone
inline constexpr int kNoBrewFolder = 308000;
// ---- PRL read and download ----
inline constexpr int kPrlReadFile = 401000;
inline constexpr int kPrlWriteConnect = 402000;
inline constexpr int kPrlWriteOffline = 403000;    // also the script download's offline step
inline constexpr int kPrlWriteSpc = 404000;        // also every job's service code step
inline constexpr int kPrlWriteList = 405000;
inline constexpr int kPrlWriteReset = 406000;
inline constexpr int kPrlReadConnect = 407000;
// ---- ERI read and download ----
inline constexpr int kEriReadFile = 411000;
inline constexpr int kEriWriteConnect = 412000;
inline constexpr int kEriWriteOffline = 413000;
inline constexpr int kEriWriteSpc = 414000;
inline constexpr int kEriWriteFile = 415000;       // also the image and script jobs' ERI write
inline constexpr int kEriWriteReset = 416000;
inline constexpr int kEriReadConnect = 417000;
// ---- refurbish ----
inline constexpr int kRefurbishConnect = 501000;   // also the silent script job's and provisioning's DM entry
inline constexpr int kRefurbishNvRead = 502000;
inline constexpr int kRefurbishErase = 503000;
inline constexpr int kRefurbishReconnect = 504000;
inline constexpr int kRefurbishNvWrite = 505000;
inline constexpr int kRefurbishScript = 506000;    // also the silent script job's script
// ---- emergency ----
inline constexpr int kEmergencyPort = 601000;      // also the stepped jobs' port reopening
inline constexpr int kEmergencyFlash = 602000;
// ---- NV edit ----
inline constexpr int kEditOpenConnect = 701000;
inline constexpr int kEditOpenRead = 702000;
inline constexpr int kEditWriteConnect = 703000;
inline constexpr int kEditWrite = 704000;
inline constexpr int kEditReadConnect = 705000;
inline constexpr int kEditRead = 706000;
inline constexpr int kEditClosed = 707000;
// ---- memory transfer (the EFS copy jobs) ----
inline constexpr int kCopyConnect = 801000;
inline constexpr int kCopyFastBaud = 802000;
inline constexpr int kCopyRead = 803000;
inline constexpr int kCopyWrite = 804000;
inline constexpr int kCopyReset = 805000;

// ---- detail codes the jobs add to a location code for checks of their own ----
// No key file is configured and placeholders were not asked for: the job stopped at its first
// step, before the handset was touched.
inline constexpr int kDetailNoKeyFiles = 70;
// The backup file is another handset's and the caller asked to refuse it (no item was written).
inline constexpr int kDetailOtherHandset = 71;

} // namespace tn6200::location
