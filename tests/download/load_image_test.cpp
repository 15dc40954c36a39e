// The image file: the check header, LoadImage's working folder, the named objects it shares
// with the host, the mapping and reloading; and the file summary.
#include "download/flash_rig.h"

#include "download/image.h"
#include "platform/offset_file.h"
#include "platform/named_objects.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tn6200::test {
namespace {

TEST(CheckHeader, TagVersionAndValues)
{
    struct Case {
        const char* what;
        std::size_t size;
        bool header;
        std::uint8_t version;
        bool valid;
        std::uint16_t id1;
        std::uint16_t id2;
    };
    // The header ends at offset 0x59: an image cut to 0x59 bytes still parses, while one byte
    // fewer does not. Every invalid result reports both ids as 0.
    const Case cases[] = {
        {"version 1", 4096, true, 1, true, 0x21, 0x43},
        {"version 2", 4096, true, 2, false, 0, 0},
        {"no tag", 4096, false, 1, false, 0, 0},
        {"image ends inside the header", 0x58, true, 1, false, 0, 0},
        {"image holds the header exactly", 0x59, true, 1, true, 0x21, 0x43},
        {"image shorter than the tag", 0x50, true, 1, false, 0, 0},
    };
    // Each row builds the same 4096-byte image with ids 0x21 and 0x43 and then cuts it to the
    // row's size, so the rows differ only in length, tag and version.
    for (const auto& c : cases) {
        sim::NorImageOptions opts;
        opts.size = 4096;
        opts.checkHeader = c.header;
        opts.headerVersion = c.version;
        opts.efsId1 = 0x21;
        opts.efsId2 = 0x43;
        std::string bytes = sim::NorImageBytes(opts);
        bytes.resize(c.size);
        const auto h = image::ParseCheckHeader(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        EXPECT_EQ(h.valid, c.valid) << c.what;
        EXPECT_EQ(h.efsId1, c.id1) << c.what;
        EXPECT_EQ(h.efsId2, c.id2) << c.what;
    }
}

// A 100-byte image with default options, for tests where the loading matters and the content does
// not.
sim::NorImageOptions SmallImage()
{
    sim::NorImageOptions opts;
    opts.size = 100;
    return opts;
}

TEST(LoadImage, MapsTheImageAndReadsItsHeader)
{
    FlashRig rig;
    sim::NorImageOptions opts;
    opts.size = 10000;
    opts.checkHeader = true;
    opts.efsId1 = 3;
    opts.efsId2 = 9;
    // LoadNor writes the image under the given name and loads it through the context's download
    // object.
    const std::string path = rig.LoadNor(opts, "TN6200Q1.bin");
    auto& dl = rig.ctx.dl;
    EXPECT_EQ(dl.m_nImageSize, 10000u);
    EXPECT_EQ(dl.m_strImageName, "TN6200Q1.bin");
    EXPECT_EQ(dl.m_bHasCheckHeader, 1);
    EXPECT_EQ(dl.m_byCheckVersion, 1);
    EXPECT_EQ(dl.m_wImageEfsId1, 3);
    EXPECT_EQ(dl.m_wImageEfsId2, 9);
    ASSERT_NE(dl.m_pCheckTag, nullptr);
    // m_pCheckTag points at the 8-byte tag inside the mapped image.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dl.m_pCheckTag), 8), "ZKEFSCHK");
    std::vector<std::uint8_t> bytes(10000);
    ASSERT_TRUE(dl.ReadImage(0, bytes));
    // Reading the whole mapping back must give exactly the bytes that were written.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), sim::NorImageBytes(opts));
    // A completed load reports progress four times on the link.
    EXPECT_EQ(rig.ctx.link.m_nProgressCount, 4);

    // Loaded: a second call changes nothing, even when the file changed meanwhile.
    sim::NorImageOptions other;
    other.size = 50;
    std::string error;
    ASSERT_TRUE(sim::WriteNorImage(path, other, error));
    // m_bImageLoaded is still set, so this returns 1 at once and keeps the old size even though
    // the file is now 50 bytes.
    EXPECT_EQ(dl.LoadImage(), 1);
    EXPECT_EQ(dl.m_nImageSize, 10000u);
    // A flow that sets a new image clears the flag: the old mapping goes, a pause, the reload.
    dl.m_bImageLoaded = 0;
    const auto before = rig.Now();
    EXPECT_EQ(dl.LoadImage(), 1);
    EXPECT_EQ(dl.m_nImageSize, 50u);
    EXPECT_EQ(dl.m_bHasCheckHeader, 0);
    // On the rig's clock the reload takes exactly 1000 ms. The new 50-byte image carries no check
    // header.
    EXPECT_EQ(rig.Now() - before, 1000u);
}

TEST(LoadImage, ARelativePathNamesAFileInTheModuleFolderAndTheWorkingFolderStays)
{
    FlashRig rig;
    TempDir elsewhere;
    const auto before = std::filesystem::current_path();
    // The working folder is moved away from the rig folder, so a path resolved against the working
    // folder would not find rel.bin.
    std::filesystem::current_path(elsewhere.path);
    sim::NorImageOptions opts;
    opts.size = 3000;
    opts.versionDir = "TN6200R1";
    std::string error;
    ASSERT_TRUE(sim::WriteNorImage(rig.dir.File("rel.bin"), opts, error)) << error;
    rig.ctx.dl.m_strImagePath = "rel.bin";
    EXPECT_EQ(rig.ctx.dl.LoadImage(), 1);
    // LoadImage stores the full path in the rig's folder in place of the relative one, while
    // m_strImageName keeps the bare file name.
    EXPECT_EQ(rig.ctx.dl.m_strImagePath, rig.dir.File("rel.bin"));
    EXPECT_EQ(rig.ctx.dl.m_strImageName, "rel.bin");
    EXPECT_EQ(rig.ctx.dl.m_nImageSize, 3000u);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(elsewhere.path));
    std::filesystem::current_path(before);
}

TEST(LoadImage, MissingOrEmptyImageIs20)
{
    FlashRig rig;
    std::ofstream(rig.dir.File("empty.bin")).close();
    // The cases are a file that is absent, an empty path, a folder and a zero-length file. Each
    // must return 20 and leave the image unloaded.
    for (const std::string& path : {rig.dir.File("absent.bin"), std::string(), rig.dir.path, rig.dir.File("empty.bin")}) {
        rig.ctx.dl.m_strImagePath = path;
        EXPECT_EQ(rig.ctx.dl.LoadImage(), 20) << path;
        EXPECT_EQ(rig.ctx.dl.m_bImageLoaded, 0);
    }
}

TEST(LoadImage, SharedObjects)
{
    FlashRig rig;
    const auto& names = rig.ctx.dl.m_Names;
    // Somebody else made the counter already: it is opened, not reset.
    platform::SharedMemoryBlock host;
    // The test creates and sets the 4-byte block first, so the library has to open the existing
    // block; its value 17 must survive the load.
    ASSERT_EQ(host.OpenOrCreate(names.externalVariable, 4), platform::SharedMemoryBlock::Opened::Created);
    host.SetWord(17);
    rig.LoadNor(SmallImage());
    EXPECT_EQ(rig.ctx.dl.ExternalVariable().Word(), 17u);
    EXPECT_TRUE(rig.ctx.dl.BinSize().IsOpen());
    // No message box means both blocks were opened without error.
    EXPECT_TRUE(rig.op.Of(RecordingOperator::Kind::MessageBox).empty());
    host.Close();

    // A counter the library creates starts at 0.
    FlashRig fresh;
    // The suffix and the removal beforehand make the library create this block itself, so it must
    // start at 0.
    fresh.ctx.dl.m_Names.externalVariable += "-fresh";
    platform::RemoveSharedMemory(fresh.ctx.dl.m_Names.externalVariable);
    fresh.LoadNor(SmallImage());
    EXPECT_EQ(fresh.ctx.dl.ExternalVariable().Word(), 0u);
    platform::RemoveSharedMemory(fresh.ctx.dl.m_Names.externalVariable);

    // A mutex held for longer than the wait does not hold the load for ever, and is never
    // taken from its holder: the blocks are opened without it.
    using Lock = platform::NamedMutex::LockResult;
    FlashRig stuck;
    stuck.ctx.dl.m_Names.mutex += "-stuck";
    // The load waits only 50 ms for the mutex, while the other holder keeps it for the whole test.
    stuck.ctx.dl.m_nMutexAbandonMs = 50;
    platform::NamedMutex other(stuck.ctx.dl.m_Names.mutex);
    ASSERT_EQ(other.Lock(1000), Lock::Acquired);
    stuck.LoadNor(SmallImage());
    EXPECT_TRUE(stuck.ctx.dl.BinSize().IsOpen());
    platform::NamedMutex third(stuck.ctx.dl.m_Names.mutex);
    // Busy here shows the library neither took the mutex from its holder nor left a lock of its
    // own behind. Unlocking the holder then frees it.
    EXPECT_EQ(third.Lock(0), Lock::Busy) << "still held by its one holder";
    other.Unlock();
    EXPECT_EQ(third.Lock(0), Lock::Acquired);
    third.Unlock();
    auto said = [&](const std::string& text) {
        for (const auto& line : stuck.p.debug.Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(said("held by another process"));
    EXPECT_FALSE(said("taken over"));
    platform::RemoveNamedMutex(stuck.ctx.dl.m_Names.mutex);

    // A mutex that cannot be used is told as such, and the load goes on.
    FlashRig unusable;
    // A name with slashes cannot be used as a named mutex. The load must still finish and say so
    // in the debug output.
    unusable.ctx.dl.m_Names.mutex = "no/such/mutex";
    unusable.LoadNor(SmallImage());
    bool told = false;
    for (const auto& line : unusable.p.debug.Lines())
        told = told || line.find("no/such/mutex: cannot be used") != std::string::npos;
    EXPECT_TRUE(told);
}

TEST(LoadImage, UnusableSharedMemoryIsTold)
{
    FlashRig rig;
    rig.ctx.dl.m_Names.externalVariable = "no/such/name";
    rig.ctx.dl.m_Names.binSize = "no/such/other";
    rig.LoadNor(SmallImage());
    const auto boxes = rig.op.Of(RecordingOperator::Kind::MessageBox);
    // One box per block, in this order: the external variable first, then the bin size.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "error exvar");
    EXPECT_EQ(boxes[1].text, "error binsize");
}

TEST(InspectImage, Summary)
{
    TempDir dir;
    sim::NorImageOptions opts;
    opts.size = 5000;
    opts.checkHeader = true;
    opts.efsId1 = 1;
    opts.efsId2 = 2;
    std::string error;
    ASSERT_TRUE(sim::WriteNorImage(dir.File("a.bin"), opts, error));
    // InspectImage works on a path without loading anything. It reports size, kind and header, and
    // gives an empty result for a missing file or a folder.
    auto info = image::InspectImage(dir.File("a.bin"), error);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, 5000u);
    EXPECT_FALSE(info->nand);
    EXPECT_TRUE(info->header.valid);
    EXPECT_EQ(info->header.efsId2, 2);
    EXPECT_FALSE(image::InspectImage(dir.File("none.bin"), error));
    EXPECT_FALSE(image::InspectImage(dir.path, error));
}

TEST(OffsetFile, LimitsEmptyFilesAndAFileThatChanges)
{
    TempDir dir;
    std::string error;
    ASSERT_TRUE(sim::WriteNorImage(dir.File("a.bin"), sim::NorImageOptions{100, false, 1, 0, 0, "", 1}, error));
    platform::OffsetFile f;
    // The second argument is a size limit: a 100-byte file is refused under a limit of 99.
    EXPECT_FALSE(f.Open(dir.File("a.bin"), 99, error));
    EXPECT_FALSE(f.Open(dir.path, 100, error)) << "a folder";
    ASSERT_TRUE(f.Open(dir.File("a.bin"), 100, error));
    EXPECT_EQ(f.Size(), 100u);
    std::uint8_t head[10];
    // A 10-byte read at offset 90 ends exactly at byte 100, while one at offset 91 would run past
    // the end.
    EXPECT_TRUE(f.ReadAt(90, head, error));
    EXPECT_FALSE(f.ReadAt(91, head, error)) << "past the end";
    // Shortened while open: no read is taken from it any more.
    ASSERT_EQ(::truncate(dir.File("a.bin").c_str(), 50), 0);
    // Once the file is cut to 50 bytes, every read fails, including one at offset 0 that still
    // lies inside it, and the error names the change.
    EXPECT_FALSE(f.ReadAt(0, head, error));
    EXPECT_NE(error.find("changed"), std::string::npos) << error;
    ASSERT_TRUE(sim::WriteNorImage(dir.File("empty.bin"), sim::NorImageOptions{}, error));
    // A zero-length file opens with size 0; the failure on empty files belongs to LoadImage, not
    // to OffsetFile.
    EXPECT_TRUE(f.Open(dir.File("empty.bin"), 100, error));
    EXPECT_EQ(f.Size(), 0u);
}

} // namespace
} // namespace tn6200::test
