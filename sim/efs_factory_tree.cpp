// What a handset's file system holds when it leaves the factory and has been used for a while:
// phone book, messages, calendar, alarms, Brew applications with their media (the factory
// pictures and ringers among them), the media catalogues, the roaming indicator file, voice
// memos and the handset's own root files. The content is generated, the same on every run.
#include "sim/efs.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tn6200::sim {

namespace {

// Bytes that look like data and are the same for the same name on every run.
std::vector<std::uint8_t> Noise(const std::string& seedText, std::size_t n)
{
    std::uint32_t x = 2166136261u;
    for (unsigned char c : seedText)
        x = (x ^ c) * 16777619u;
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x >> 11);
    }
    return v;
}

std::vector<std::uint8_t> Text(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

// A size between lo and hi picked by the name.
std::size_t SizeFor(const std::string& name, std::size_t lo, std::size_t hi)
{
    const auto n = Noise(name + "#size", 4);
    const std::size_t r = n[0] | (n[1] << 8) | (n[2] << 16);
    return lo + r % (hi - lo + 1);
}

void PutU16(std::vector<std::uint8_t>& v, std::size_t off, std::uint16_t x)
{
    v[off] = static_cast<std::uint8_t>(x);
    v[off + 1] = static_cast<std::uint8_t>(x >> 8);
}

void PutU32(std::vector<std::uint8_t>& v, std::size_t off, std::uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v[off + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(x >> (8 * i));
}

std::string Numbered(const char* fmt, int i)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, i);
    return buf;
}

// Phone book: 385-byte records, the name at 6, ringer at 129, message ringer at 131, picture
// at 133.
std::vector<std::uint8_t> PhoneBook()
{
    static const char* const kFirst[] = {"Ana", "Ben", "Carla", "Dev", "Elena", "Farid", "Grace", "Hugo",
                                          "Ines", "Jon", "Kemal", "Lucia", "Mei", "Nils", "Olga", "Pablo"};
    static const char* const kLast[] = {"Alvarez", "Brooks", "Chen", "Dubois", "Eriksen"};
    constexpr std::size_t kRecord = 385;
    constexpr int kEntries = 48;
    std::vector<std::uint8_t> v(kRecord * kEntries, 0);
    for (int i = 0; i < kEntries; ++i) {
        const std::size_t at = kRecord * static_cast<std::size_t>(i);
        PutU16(v, at, static_cast<std::uint16_t>(i + 1));
        v[at + 2] = 1; // in use
        const std::string name = std::string(kFirst[i % 16]) + " " + kLast[i % 5];
        std::copy(name.begin(), name.end(), v.begin() + static_cast<std::ptrdiff_t>(at + 6));
        const std::string number = Numbered("555%07d", 1200000 + i * 7919 % 1000000);
        std::copy(number.begin(), number.end(), v.begin() + static_cast<std::ptrdiff_t>(at + 70));
        PutU16(v, at + 129, static_cast<std::uint16_t>(i % 7 == 0 ? 3 : 0xFFFF));
        PutU16(v, at + 131, static_cast<std::uint16_t>(i % 11 == 0 ? 2 : 0xFFFF));
        PutU16(v, at + 133, static_cast<std::uint16_t>(i % 5 == 0 ? i / 5 : 0xFFFF));
    }
    return v;
}

// Call history counters: 22 32-bit values, the lifetime totals at 4 and 10.
std::vector<std::uint8_t> CallHistory()
{
    std::vector<std::uint8_t> v(88, 0);
    for (std::size_t i = 0; i < 22; ++i)
        PutU32(v, i * 4, static_cast<std::uint32_t>(i * 3 + 1));
    PutU32(v, 4 * 4, 18234);
    PutU32(v, 10 * 4, 5120);
    return v;
}

std::vector<std::uint8_t> SmsMessage(int i, bool sent)
{
    static const char* const kTexts[] = {"See you at 7?", "Running late, 10 min", "Call me when you can",
                                         "Happy birthday!!", "Got it, thanks", "Where are you parked?"};
    std::vector<std::uint8_t> v(32, 0);
    v[0] = sent ? 2 : 1;
    v[1] = static_cast<std::uint8_t>(i);
    const std::string from = Numbered("555%07d", 3000000 + i * 131);
    std::copy(from.begin(), from.end(), v.begin() + 4);
    const std::string body = kTexts[i % 6];
    v.insert(v.end(), body.begin(), body.end());
    const auto pad = Noise(Numbered("sms%d", i), static_cast<std::size_t>(40 + (i * 37) % 120));
    v.insert(v.end(), pad.begin(), pad.end());
    return v;
}

// Factory media of the picture and sound folders; the library keeps files named like them
// when it clears a Brew folder.
const char* const kFactoryPictures[] = {"Aurora.jpg",  "Beach.jpg",  "Bubbles.jpg", "Canyon.jpg", "Daisy.jpg",
                                        "Fireworks.jpg", "Glacier.jpg", "Harbor.jpg", "Lagoon.jpg", "Meadow.jpg",
                                        "Nebula.jpg",  "Orchid.jpg", "Pebbles.jpg", "Sunrise.jpg", "Tulips.jpg"};
const char* const kFactoryRingers[] = {"Allegro.mid", "Chimes.mid", "Marimba.mid", "Rondo.mid", "Waltz.mid"};

} // namespace

void PopulateFactoryTree(EfsFileSystem& fs)
{
    auto put = [&fs](const std::string& path, const std::vector<std::uint8_t>& bytes) { fs.PutFile(path, bytes); };
    auto noise = [&put](const std::string& path, std::size_t lo, std::size_t hi) {
        put(path, Noise(path, SizeFor(path, lo, hi)));
    };

    // The handset's own root files.
    noise("BT_RM_DEV_DB", 256, 256);
    noise("BT Params", 64, 64);
    noise("EN_yesno.adapt", 1200, 1600);
    noise("EN_digit.adapt", 2400, 3200);
    for (int i = 0; i < 8; ++i)
        noise(Numbered("nvm/nvm/nv_item_%04d", 10 + i * 37), 8, 128);
    noise("rom_vdb/vdb.bin", 4096, 4096);

    // Phone book and call history.
    put("pim/pbentry.dat", PhoneBook());
    noise("pim/pbgroup.dat", 640, 640);
    noise("pim/pbspeed.dat", 396, 396);
    noise("pim/pbnumber.dat", 4800, 6000);
    put("pim/call_hist_nv.dat", CallHistory());

    // Messages.
    for (int i = 1; i <= 96; ++i)
        put(Numbered("sms/in_%04d.sms", i), SmsMessage(i, false));
    for (int i = 1; i <= 24; ++i)
        put(Numbered("sms/out_%04d.sms", i), SmsMessage(i, true));
    noise("sms/sms_index.dat", 480, 480);
    for (int i = 1; i <= 6; ++i)
        noise(Numbered("mms/msg_%03d.mms", i), 12000, 48000);
    noise("mms/mms_index.dat", 120, 120);

    // Calendar and alarms.
    noise("sch/sched.dat", 2048, 2048);
    for (int i = 1; i <= 14; ++i)
        noise(Numbered("sch/ev_%03d.sch", i), 96, 320);
    noise("alarm/alarm.dat", 160, 160);

    // Brew: applications, their media and the keys.
    put("brew/version.txt", Text("TN6200 BREW 3.1.5 20070215 100 40 120 45\r\n"));
    noise("brew/16452/mcf.mod", 60000, 90000);
    noise("brew/16452/mcf.sig", 128, 128);
    noise("brew/16452/mcf.mif", 900, 1400);
    for (const char* name : kFactoryPictures)
        noise(std::string("brew/16452/mp/") + name, 6000, 24000);
    for (int i = 1; i <= 20; ++i)
        noise(Numbered("brew/16452/mp/IMG_%04d.jpg", i), 9000, 30000);
    noise("brew/16452/mp/Sunrise_big.jpg", 104000, 130000);
    for (int i = 1; i <= 3; ++i)
        noise(Numbered("brew/16452/mf/clip_%03d.3g2", i), 40000, 80000);
    for (const char* name : kFactoryRingers)
        noise(std::string("brew/16452/ms/") + name, 3000, 12000);
    for (int i = 1; i <= 6; ++i)
        noise(Numbered("brew/16452/ms/rec_%03d.qcp", i), 4000, 16000);
    fs.MakeDirs("brew/16452/lk/lc");
    noise("brew/16452/lk/lc/devcerttemplate.dat", 3980, 3980);
    noise("brew/16452/lk/lc/priv.dat", 129, 129);
    for (int i = 1; i <= 30; ++i) {
        noise(Numbered("brew/en/res_%03d.bar", i), 200, 2400);
        noise(Numbered("brew/es/res_%03d.bar", i), 200, 2400);
    }
    noise("brew/en/aeecontrols.bar", 3000, 3000);
    noise("brew/12513/downloads/intro.wmv", 20000, 40000);
    noise("brew/12513/downloads/intro.txt", 200, 400);
    noise("brew/12513/app.mod", 30000, 50000);

    // Media catalogues, rebuilt by the handset.
    noise("dload/mp_cat.dat", 800, 1600);
    noise("dload/ms_cat.dat", 400, 800);
    noise("dload/mf_cat.dat", 200, 400);
    put("dload/info.txt", Text("catalogue v2\r\n"));
    // The music player's and the media store's catalogues and playlists.
    for (const char* name : {"aodCatalog.dat", "aodplaylist.zkpl", "efs_music.dat", "image.dat", "myringtone.dat",
                             "mysound.dat", "pl_mgr.dat", "sd_image.dat", "sd_music.dat", "sd_sound.dat",
                             "sd_video.dat", "video.dat"})
        noise(std::string("dload/") + name, 64, 900);

    // The test tone, and the user's music.
    noise("1kHz_0dB_LR_128k.mp3", 80666, 80666);
    noise("my_music/1kHz_0dB_LR_128k.mp3", 80666, 80666);
    noise("my_music/track_01.mp3", 40000, 90000);

    // Roaming indicator file.
    noise("eri/eri.bin", 384, 384);

    // Voice memos and predictive-text dictionaries.
    for (int i = 1; i <= 3; ++i)
        noise(Numbered("mVoice/memo_%02d.qcp", i), 6000, 14000);
    noise("VoiceDB/voice.db", 2048, 2048);
    noise("t9udb/t9udb.dat", 1024, 1024);
    noise("t9mdb/t9mdb.dat", 1024, 1024);
}

} // namespace tn6200::sim
