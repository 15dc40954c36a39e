// PRL files around the PRL transfer: the list of files to write, one slot per NAM, and the PRL
// of one NAM read into a file (replaced only by a whole one).
#include "download/dl_common.h"

#include "phone/diag_link.h"
#include "phone/packet_process.h"
#include "phone/packets.h"
#include "platform/file_replace.h"
#include "platform/paths.h"
#include "ui/common_process.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tn6200 {

namespace {
constexpr const char* kEmptySlot = " ";
constexpr int kSlotPauseMs = 300;
constexpr int kReopenPauseMs = 1000;
constexpr int kPrlRange = 100;

// Whether a PRL of this many bytes can be sent whole: something to send, and no more than the
// numbered blocks carry.
bool SendableSize(long size) { return size > 0 && size <= CPacketProcess::kMaxPrlBytes; }

// The slots a selector fills: slot i is NAM i + 1; " " leaves a NAM alone.
void AppendPrlSlots(std::vector<std::string>& list, int selector, const std::string& path)
{
    switch (selector) {
    case 0:
        list.push_back(path);
        break;
    case 1:
        list.push_back(kEmptySlot);
        list.push_back(path);
        break;
    case 2:
    case -1:
        list.push_back(path);
        list.push_back(path);
        break;
    default:
        break;
    }
}

// Opens a PRL file for reading; false when it is not a readable regular file.
bool OpenPrl(const std::string& path, std::ifstream& in, long& size)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    const auto bytes = std::filesystem::file_size(path, ec);
    if (ec)
        return false;
    in.open(path, std::ios::binary);
    if (!in)
        return false;
    size = static_cast<long>(bytes);
    return true;
}

// Whether every slot's file can be sent whole. A file that cannot be opened yet is left to the
// write, which tries it again.
bool SlotsSendable(const std::vector<std::string>& slots)
{
    for (const std::string& slot : slots) {
        std::ifstream in;
        long size = 0;
        if (slot != kEmptySlot && OpenPrl(slot, in, size) && !SendableSize(size))
            return false;
    }
    return true;
}
} // namespace

void CDLCommon::AddPrlFile(int selector, const std::string& path) { AppendPrlSlots(m_PrlList, selector, path); }

int CDLCommon::CheckPrlFiles(int selector, const std::string& path)
{
    if (path.empty())
        return kOk;
    std::vector<std::string> slots;
    AppendPrlSlots(slots, selector, path);
    return SlotsSendable(slots) ? kOk : kErrPrlOpen;
}

int CDLCommon::WritePrlList(int selector, const std::string& path)
{
    if (path.empty())
        return kOk;
    AddPrlFile(selector, path);
    // The list is this call's alone: a failure must not leave its files for the next job.
    struct ListClearer {
        std::vector<std::string>& list;
        ~ListClearer() { list.clear(); }
    } clearer{m_PrlList};
    // Every slot's file can be sent whole, or no NAM is written.
    if (!SlotsSendable(m_PrlList))
        return kErrPrlOpen;

    Status("PRL Write...");
    progress_.SetRange(kPrlRange);
    for (std::size_t i = 0; i < m_PrlList.size(); ++i) {
        const std::string slot = m_PrlList[i];
        if (slot != kEmptySlot) {
            Sleep(kSlotPauseMs);
            m_strPrlName = platform::FileNameOf(slot);
            Detail(m_strPrlName);
            std::ifstream in;
            long size = 0;
            if (!OpenPrl(slot, in, size)) {
                Sleep(kReopenPauseMs);
                if (!OpenPrl(slot, in, size))
                    return kErrPrlOpen;
            }
            if (!SendableSize(size))
                return kErrPrlOpen;
            link_.m_nProgressCount = static_cast<int>(size / static_cast<long>(packets::kPrlBlockSize));
            progress_.SetRange(link_.m_nProgressCount > 0 ? link_.m_nProgressCount : 1);
            const int r = packets_.WritePrl(static_cast<int>(i), in, size);
            if (r == CPacketProcess::kPrlNotWhole)
                return kErrPrlOpen;
            if (r != 1)
                return kErrPrlWrite;
        }
        Sleep(kSlotPauseMs);
    }
    return kOk;
}

int CDLCommon::ReadPrlToFile(int slot, const std::string& path, bool* noList)
{
    if (noList != nullptr)
        *noList = false;
    // The path is taken as given. The PRL goes into a file beside it that replaces it once the
    // read is whole: a failed read leaves an earlier file as it was.
    platform::ReplacingFile out(path);
    if (path.empty() || !out.Open()) {
        Debug("PRL file not created: " + out.ErrorText());
        return kErrPrlCreate;
    }
    std::ostringstream prl;
    const int r = packets_.ReadPrl(slot, prl);
    if (r != 1) {
        if (noList != nullptr)
            *noList = r == CPacketProcess::kPrlNone;
        return kErrPrlRead;
    }
    const std::string bytes = prl.str();
    if (!out.Write(bytes.data(), bytes.size()) || !out.Commit()) {
        Debug("PRL file not written: " + out.ErrorText());
        return kErrPrlCreate;
    }
    return kOk;
}

} // namespace tn6200
