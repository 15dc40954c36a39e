#pragma once
// The flash download engine: loads a firmware image, switches the handset from DM mode into its
// download mode, writes the image into NOR or NAND flash, finalizes, resets and waits for the
// restart; and the small handset helpers the job flows share around a download (version tag,
// model prefix, the handset's own port, PRL files, ERI file, folder command) and the step log
// the host reads.
//
// One instance per library (in the Context). Each idea lives in a file of its own: image.cpp
// (LoadImage), mode_switch.cpp, flash_nor.cpp, flash_nand.cpp, erase.cpp, handset_info.cpp,
// prl_files.cpp, eri_files.cpp, step_log.cpp.
#include "ui/error_locations.h"
#include "state/shared_state.h"
#include "download/dload_packets.h"
#include "platform/environment.h"
#include "download/image.h"
#include "platform/offset_file.h"
#include "platform/named_objects.h"

#include <array>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tn6200 {

class CCommonProcess;
class CDiagLink;
class CEfsBasicFunction;
class CPacketProcess;

class CDLCommon {
public:
    // Results.
    static constexpr int kOk = 1;
    static constexpr int kErrModeSwitch = 5;     // offline or download-mode switch failed
    static constexpr int kErrErase = 8;
    static constexpr int kErrBurn = 9;
    static constexpr int kErrReset = 11;
    static constexpr int kErrInitialize = 12;
    static constexpr int kErrFinalize = 13;
    static constexpr int kErrNandInitialize = 14;
    static constexpr int kErrNandBurn = 15;
    // EraseAndReset: the erase's answer was lost (the handset was reset and is back); whether
    // it erased is for the caller to find out.
    static constexpr int kEraseNotConfirmed = 16;
    static constexpr int kErrImageOpen = 20;
    static constexpr int kErrPrlCreate = 34;
    static constexpr int kErrPrlRead = 35;
    static constexpr int kErrPrlOpen = 41;       // a PRL file not opened, or not sendable whole
    static constexpr int kErrPrlWrite = 42;
    static constexpr int kErrEriRead = location::kEriReadFile;
    static constexpr int kErrEriWrite = location::kEriWriteFile;

    // NAND regions: the main region is the first 1998 good blocks; the EFS region begins at
    // block 2048 (and in the file at pages per block x 2048 records).
    static constexpr std::uint32_t kMainRegionBlocks = 1998;
    static constexpr std::uint32_t kEfsRegionFirstBlock = 2048;
    static constexpr int kBadBlockWarningCount = 50;
    static constexpr const char* kTooManyBadBlocks = "Bad Block 이 너무 많습니다.";

    // The step log: ten entries of 100 bytes in each table.
    static constexpr std::size_t kStepEntries = 10;
    static constexpr std::size_t kStepEntrySize = 100;
    static constexpr std::size_t kStepTableSize = kStepEntries * kStepEntrySize;

    // The objects shared by name with other processes.
    struct SharedObjectNames {
        std::string mutex = "resetmutex";
        std::string externalVariable = "externalvariableofdll";
        std::string binSize = "binsizeofdll";
    };
    // How long LoadImage waits for the named mutex held by another (live) process before it
    // opens the shared blocks without it.
    static constexpr int kMutexAbandonMs = 10000;

    CDLCommon(platform::Environment& env, SharedState& shared, CCommonProcess& progress, CDiagLink& link,
              CPacketProcess& packets);
    CDLCommon(const CDLCommon&) = delete;
    CDLCommon& operator=(const CDLCommon&) = delete;
    // The handset's file system, for the ERI file (wired by the context).
    void SetFileSystem(CEfsBasicFunction* efs) { efs_ = efs; }

    // ---- the image ----
    // 1 when the image file is open (and the named objects are), 20 when the file cannot be
    // opened or is empty. The image is read block by block as it is sent.
    int LoadImage();
    // Bytes of the loaded image from offset: false, with ImageProblem() saying why, when the
    // file changed since it was loaded (shortened, replaced, rewritten) or cannot be read.
    bool ReadImage(std::uint64_t offset, std::span<std::uint8_t> out);
    // Why the last flash could not read its image; empty when nothing went wrong.
    const std::string& ImageProblem() const { return imageProblem_; }
    bool IsNandImage(const std::string& unused = {}) const;
    // Forgets the loaded image (a flow that sets a new path calls it).
    void UnloadImage();

    // ---- the flash sequences ----
    // Each refuses with 20 when no image is loaded, before the handset is touched.
    // keepDataArea: only the code area is erased (the image's file system fits the handset's).
    int FlashNor(bool keepDataArea = false);
    int FlashNand();
    // Download mode, the data area's erase, the reset and the restart wait: 1; 5 (download mode
    // not reached: nothing erased), 8 (the handset refused the erase: nothing erased; it was
    // reset), 16 (kEraseNotConfirmed), 11 (the reset after the erase failed).
    int EraseAndReset();
    int EraseDataArea();
    // Steps of the sequences, for the flows and benchmarks that run them one by one.
    int SwitchToDownloadMode();  // "Mode Offline-d ...": 1 or 0
    // Unless already there: wait, then the offline and download-mode switch; then 115200 bit/s
    // and the settling wait. 1, or 0 when the switch failed.
    int EnterDownloadSession();
    int BurnNorImage();          // step 6 of FlashNor: 1 or 0 (the blocks from offset 0)
    int NandInitialize();        // 1 or 0, the geometry stored
    int BurnNandImage();         // 1 or 0
    // "Reset ...": 1 when acknowledged, or unanswered and the handset seen to restart; else 0
    // (the port closed either way).
    int SendReset();

    // ---- helpers around a download ----
    std::string ReadVersionDir();
    // Fills buffer (at least 15 bytes) with "<directory>_<revision>": 1, or 0 without answer.
    int ReadVersionTag(char* buffer, std::size_t size = 15);
    // kModelCheckOk when the handset's software directory begins with this model's prefix.
    static constexpr int kModelCheckOk = 6;
    int CheckModelPrefix();
    int IsPhoneDiagPort(int portIndex);
    static std::string FileNameOfPath(const std::string& path);
    void AddPrlFile(int selector, const std::string& path);
    // The files WritePrlList(selector, path) would send, looked at before the handset is: 41
    // when one of them is empty or longer than a PRL transfer carries, else 1 (a file that
    // cannot be opened yet is left to the write).
    int CheckPrlFiles(int selector, const std::string& path);
    // Every PRL of the slot list into its NAM: 1, 41 (a file not opened or not sendable whole;
    // then no NAM is written when the sizes show it), 42 (the handset did not take a block).
    int WritePrlList(int selector, const std::string& path);
    // The PRL of a NAM into a PC file: 1, 34 (file not made), 35 (not read); noList is set when
    // the handset answered that the NAM holds no list (35, and no file made).
    int ReadPrlToFile(int slot, const std::string& path, bool* noList = nullptr);
    // The handset's "/eri/eri.bin" into a PC file: 1 or 411000.
    int ReadEri(const std::string& pcPath);
    // A PC file into "/eri/eri.bin": 1 or 415000.
    int WriteEri(const std::string& pcPath);
    bool SendFolderCommand(const std::string& name);
    // Copies one of the library's own resources (identifier and type) to a handset file: 0 when
    // it was written, -1 when the library does not carry it or it cannot be read, 2 when the
    // handset did not take it.
    // A resource's bytes come from the file that the profile's [Resources] section names for its
    // identifier, when it names one (a file that cannot be read whole gives -1, nothing sent).
    int PutResourceFile(int resourceId, std::string_view type, const std::string& handsetPath);
    // Why the last PutResourceFile did not give 0, in words.
    std::string m_strResourceError;

    // ---- the step log ----
    void RecordStep(std::string_view code);
    const std::array<char, kStepTableSize>& StepNames() const { return m_szStepNames; }
    const std::array<char, kStepTableSize>& StepTimes() const { return m_szStepTimes; }
    // Entry n of a table as text.
    static std::string StepEntry(const std::array<char, kStepTableSize>& table, std::size_t n);

    // The named objects LoadImage opens (their names may be changed before the first load).
    SharedObjectNames m_Names;
    int m_nMutexAbandonMs = kMutexAbandonMs;
    const platform::SharedMemoryBlock& ExternalVariable() const { return exVar_; }
    const platform::SharedMemoryBlock& BinSize() const { return binSize_; }

    int m_bImageLoaded = 0;
    int m_bInDownloadMode = 0;
    std::uint32_t m_nImageSize = 0;
    std::string m_strImageName;
    std::string m_strPrlName;
    std::string m_strImagePath;
    std::int16_t m_nCallerMode = 0;
    // No progress or error window: this is the library-wide no-window flag itself.
    bool& m_bNoProgress;
    std::uint64_t m_nLastStepTick = 0;
    int m_nStepCount = 0;
    int m_nNandDevice = 0;
    std::uint32_t m_nNandBlocks = 0;
    std::uint32_t m_nPagesPerBlock = 0;
    std::uint32_t m_nPageSize = 0;
    const std::uint8_t* m_pCheckTag = nullptr; // the check tag in the image's first bytes
    std::uint8_t m_byCheckVersion = 0;
    std::uint16_t m_wImageEfsId1 = 0;
    std::uint16_t m_wImageEfsId2 = 0;
    int m_bHasCheckHeader = 0;
    std::uint16_t m_wPhoneEfsId1 = 0;
    std::uint16_t m_wPhoneEfsId2 = 0;
    std::int16_t m_nModelCheck = 0;
    std::vector<std::string> m_PrlList; // one slot per NAM; " " marks an empty slot
    char m_cFlag = 0;                   // the image jobs' flag argument, kept and not read

private:
    bool HasImage() const { return m_bImageLoaded != 0 && m_nImageSize > 0; }
    void Sleep(int ms);
    void Status(const std::string& text);
    void Detail(const std::string& text);
    void Debug(const std::string& line);
    int Send(int length, int timeoutMs);
    bool Acknowledged(int result) const;
    // One request of the download protocol; true when acknowledged.
    bool Exchange(int length, int timeoutMs) { return Acknowledged(Send(length, timeoutMs)); }
    // The burn judgement of one block: true when it went through.
    bool JudgeBurn(int result);
    void LeaveDownloadMode(bool slowDown);
    void OpenSharedObjects();
    void RestartWait(int seconds);
    // What the image needs of the device: the records of each region, and whether they fit
    // the reported geometry with every block good.
    struct NandLayout {
        std::uint64_t mainRecords = 0;
        std::uint64_t efsRecords = 0;
        bool fits = false;
    };
    NandLayout PlanNand() const;
    // A NAND region: its blocks (the main region grows by one for each bad block), the block
    // its records must not reach, and the number of records it takes from the file.
    struct NandRegionSpan {
        std::uint32_t firstBlock;
        std::uint32_t endBlock;
        bool growWithBadBlocks;
        std::uint32_t writeLimit;
        std::uint64_t records;
    };
    // The per-block work of a NAND region: check, erase, and write the pages the file still
    // holds. False when an exchange failed or bad blocks left no room for all its records.
    bool NandRegion(const NandRegionSpan& region, std::uint64_t& position, bool& endOfFile, int& badBlocks);
    dload::NandGeometry Geometry() const { return {m_nNandBlocks, m_nPagesPerBlock, m_nPageSize}; }

    platform::Environment& env_;
    SharedState& shared_;
    CCommonProcess& progress_;
    CDiagLink& link_;
    CPacketProcess& packets_;
    CEfsBasicFunction* efs_ = nullptr;
    platform::OffsetFile image_;
    // The image's first bytes, where the check header is.
    std::array<std::uint8_t, image::kEfsId2Offset + 1> imageHead_{};
    std::string imageProblem_;
    std::unique_ptr<platform::NamedMutex> resetMutex_;
    platform::SharedMemoryBlock exVar_;
    platform::SharedMemoryBlock binSize_;
    std::array<char, kStepTableSize> m_szStepNames{};
    std::array<char, kStepTableSize> m_szStepTimes{};
};

} // namespace tn6200
