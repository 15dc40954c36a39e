// LoadImage: the image's path, the named objects shared with the host, and the image file
// opened with its check header read; ReadImage, the image's bytes as a flash sends them.
#include "download/dl_common.h"

#include "download/image.h"
#include "phone/diag_link.h"
#include "platform/paths.h"
#include "ui/common_process.h"

#include <algorithm>

namespace tn6200 {

namespace {
constexpr std::size_t kSharedWordSize = 4;
constexpr int kReloadPauseMs = 1000;
constexpr const char* kCaption = "TN6200";
} // namespace

void CDLCommon::OpenSharedObjects()
{
    if (!resetMutex_)
        resetMutex_ = std::make_unique<platform::NamedMutex>(m_Names.mutex);
    // A holder that ends frees the mutex at once; one that is alive keeps it, and the blocks
    // are then opened without it rather than with two holders.
    const auto lock = resetMutex_->Lock(m_nMutexAbandonMs);
    if (lock == platform::NamedMutex::LockResult::Busy)
        Debug(m_Names.mutex + ": held by another process for " + std::to_string(m_nMutexAbandonMs) +
              " ms; the shared blocks are opened without it");
    else if (lock == platform::NamedMutex::LockResult::Unavailable)
        Debug(m_Names.mutex + ": cannot be used (" + resetMutex_->Error() + "); the shared blocks are opened without it");
    auto alert = [this](const char* text, const platform::SharedMemoryBlock& block) {
        Debug(block.Error());
        if (!shared_.noProgress && env_.op != nullptr)
            env_.op->MessageBox(text, kCaption, platform::kMbOk);
    };
    if (!exVar_.IsOpen()) {
        const auto how = exVar_.OpenOrCreate(m_Names.externalVariable, kSharedWordSize);
        if (how == platform::SharedMemoryBlock::Opened::Failed) {
            alert("error exvar", exVar_);
        } else if (how == platform::SharedMemoryBlock::Opened::Created) {
            exVar_.SetWord(0);
            exVar_.Flush();
        }
    }
    if (!binSize_.IsOpen() &&
        binSize_.OpenOrCreate(m_Names.binSize, kSharedWordSize) == platform::SharedMemoryBlock::Opened::Failed)
        alert("error binsize", binSize_);
    resetMutex_->Unlock();
}

void CDLCommon::UnloadImage()
{
    image_.Close();
    imageHead_.fill(0);
    m_nImageSize = 0;
    m_pCheckTag = nullptr;
    m_bImageLoaded = 0;
}

bool CDLCommon::ReadImage(std::uint64_t offset, std::span<std::uint8_t> out)
{
    std::string error;
    if (image_.IsOpen() && image_.ReadAt(offset, out, error))
        return true;
    imageProblem_ = error.empty() ? m_strImagePath + ": not loaded" : error;
    Debug("image not read: " + imageProblem_);
    return false;
}

int CDLCommon::LoadImage()
{
    // A relative image path names a file in the module's folder; the host's working folder is
    // never changed. Every later use of the path (the NAND burn reopens it) sees the same file.
    if (!m_strImagePath.empty() && !platform::IsAbsolutePath(m_strImagePath))
        m_strImagePath = platform::JoinPath(platform::FolderOf(env_.modulePath), m_strImagePath);
    m_strImageName = platform::FileNameOf(m_strImagePath);
    imageProblem_.clear();
    OpenSharedObjects();

    if (!m_bImageLoaded) {
        const bool hadImage = image_.IsOpen();
        UnloadImage();
        if (hadImage)
            Sleep(kReloadPauseMs);
        std::string error;
        if (m_strImagePath.empty() || !image_.Open(m_strImagePath, image::kMaxImageSize, error)) {
            Debug("image not loaded: " + (error.empty() ? std::string("no path") : error));
            return kErrImageOpen;
        }
        // An empty image would erase the handset and write nothing in its place.
        if (image_.Size() == 0) {
            Debug("image not loaded: " + m_strImagePath + " is empty");
            image_.Close();
            return kErrImageOpen;
        }
        m_nImageSize = static_cast<std::uint32_t>(image_.Size());
        const auto head = std::span<std::uint8_t>(imageHead_).first(
            static_cast<std::size_t>(std::min<std::uint64_t>(imageHead_.size(), m_nImageSize)));
        if (!ReadImage(0, head)) {
            image_.Close();
            return kErrImageOpen;
        }
        m_bImageLoaded = 1;

        const auto header = image::ParseCheckHeader(head);
        m_pCheckTag = header.tagFound ? imageHead_.data() + image::kTagOffset : nullptr;
        m_byCheckVersion = header.version;
        m_wImageEfsId1 = header.efsId1;
        m_wImageEfsId2 = header.efsId2;
        m_bHasCheckHeader = header.valid ? 1 : 0;
    }
    link_.m_nProgressCount = static_cast<int>(m_nImageSize / dload::kBurnBlockSize);
    return m_bImageLoaded;
}

} // namespace tn6200
