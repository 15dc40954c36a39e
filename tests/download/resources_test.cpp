// The library's own resources: the embedded placeholders, the profile's replacement files, and
// their copy to the handset (PutResourceFile) with each way it can fail.
#include "jobs/script_rig.h"

#include "download/resource_table.h"

namespace tn6200::test {
namespace {

TEST(Resources, TheKeyFilePlaceholdersAreEmbeddedWithTheirSizes)
{
    // Resources are looked up by number and type.
    const EmbeddedResource* cert = FindEmbeddedResource(1186, "MODRC");
    const EmbeddedResource* key = FindEmbeddedResource(1187, "modrc"); // the type in any case
    ASSERT_NE(cert, nullptr);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(cert->bytes.size(), 3980u);
    EXPECT_EQ(key->bytes.size(), 129u);
    // Placeholders say what they are in their first bytes.
    const std::string head(cert->bytes.begin(), cert->bytes.begin() + 60);
    EXPECT_EQ(head.rfind("TN6200 placeholder for devcerttemplate.dat", 0), 0u) << head;
    // A known number with a different type, or an unknown number, gives null.
    EXPECT_EQ(FindEmbeddedResource(1186, "MP3"), nullptr);
    EXPECT_EQ(FindEmbeddedResource(4242, "MODRC"), nullptr);
}

TEST(Resources, PutResourceFile)
{
    const std::string target = "brew/16452/lk/lc/devcerttemplate.dat";
    enum class Setup { None, Replacement, MissingReplacement, EmptyReplacement, Refused };
    struct Case {
        const char* what;
        int id;
        Setup setup;
        int result;
        bool onPhone; // the handset holds the file afterwards
    };
    const Case cases[] = {
        {"embedded bytes", 1186, Setup::None, 0, true},
        {"the profile's file", 1186, Setup::Replacement, 0, true},
        {"a replacement that is not there", 1186, Setup::MissingReplacement, -1, false},
        {"an empty replacement", 1186, Setup::EmptyReplacement, -1, false},
        {"a resource the library does not carry", 4242, Setup::None, -1, false},
        {"a handset that stops taking the file", 1186, Setup::Refused, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::HandsetConfig cfg;
        // With the default tree off, the target folder exists only because EfsMakePath creates it
        // below.
        cfg.efs.defaultTree = false;
        if (c.setup == Setup::Refused) {
            sim::EfsFault f;
            f.path = target;
            f.op = 5; // write: the first block goes, the next is refused
            f.skip = 1;
            f.times = -1;
            f.error = 28;
            cfg.efs.faults.push_back(f);
        }
        ScriptRig rig(cfg);
        rig.Connect();
        ASSERT_EQ(rig.ctx.efs.EfsMakePath("brew/16452/lk/lc"), 0);
        std::vector<std::uint8_t> want(FindEmbeddedResource(1186, "MODRC")->bytes.begin(),
                                       FindEmbeddedResource(1186, "MODRC")->bytes.end());
        const std::string replacement = rig.dir.File("devcerttemplate.dat");
        if (c.setup == Setup::Replacement) {
            // The replacement has the same 3980-byte size as the embedded bytes but different
            // content, so a match proves which one was sent.
            want = std::vector<std::uint8_t>(3980, 0x5A);
            WriteBytes(replacement, want);
        }
        if (c.setup == Setup::EmptyReplacement)
            WriteBytes(replacement, {});
        if (c.setup == Setup::Replacement || c.setup == Setup::MissingReplacement ||
            c.setup == Setup::EmptyReplacement)
            rig.p.profile.WriteString("Resources", "1186", replacement);

        EXPECT_EQ(rig.ctx.dl.PutResourceFile(c.id, "MODRC", target), c.result);
        const auto held = rig.PhoneFile(target);
        // When the copy is refused partway through, the handset must not hold the file afterwards.
        EXPECT_EQ(held.has_value(), c.onPhone);
        if (c.onPhone && held) {
            EXPECT_EQ(*held, want);
        }
        // The error text is empty exactly when the result is 0.
        EXPECT_EQ(rig.ctx.dl.m_strResourceError.empty(), c.result == 0) << rig.ctx.dl.m_strResourceError;
    }
}

} // namespace
} // namespace tn6200::test
