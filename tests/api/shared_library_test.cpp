// libTN6200.so as a host loads it: the exported symbols are there, nothing else of the library
// is, and the getters and the registration answer.
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>

namespace {

// RTLD_NOW resolves every undefined symbol at load time, so a missing dependency fails here.
// RTLD_LOCAL keeps the library's symbols out of the global namespace of later loads. The handle is
// null when loading fails, which is why the destructor closes only a non-null handle.
struct Library {
    void* handle = dlopen(TN6200_SHARED_LIB_PATH, RTLD_NOW | RTLD_LOCAL);
    ~Library()
    {
        if (handle != nullptr)
            dlclose(handle);
    }
    // dlsym returns null for any name the library does not export, which is what the visibility
    // checks rely on.
    void* Symbol(const char* name) const { return dlsym(handle, name); }
};

// The first loop requires every host entry point by its C name. It also requires
// PIMWrite_Interface by its mangled C++ name, and one member of the transport class. The second
// loop requires internals such as LibraryContext, RunJob and the plain C name of
// PIMWrite_Interface to be absent.
TEST(SharedLibrary, ExportsTheHostInterface)
{
    Library lib;
    // dlerror supplies the loader's reason when the library fails to open.
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    for (const char* name :
         {"fnPassPara_Interface", "GetModelName_Interface", "GetModelKind_Interface", "GetBINVersion_Interface",
          "GetSPCAddress_Interface", "GetPRLItemNum_Interface", "GetERIItemNum_Interface", "PIMRead_Interface",
          "PRLWrite_Interface", "PRLWriteUSB_Interface", "PRLRead_Interface", "PRLReadUSB_Interface",
          "ERIWrite_Interface", "ERIWriteUSB_Interface", "ERIRead_Interface", "ERIReadUSB_Interface",
          "EriRead_UPST_Interface", "EriWrite_UPST_Interface", "ProvisionWrite_UPST_Interface",
          "BackupFileWrite_Interface", "BackupFileWriteUSB_Interface", "DataBackupRead_Interface",
          "DataBackupReadUSB_Interface", "DataBackupWrite_Interface", "DataBackupWriteUSB_Interface",
          "Refurbish_Interface", "RefurbishUSB_Interface", "Refurbish_UPST_Interface",
          "RefurbishUSB_UPST_Interface", "Emergency_Interface", "EmergencyUSB_Interface",
          "EFSReadUSB_Interface", "EFSWriteUSB_Interface",
          "NVEdit_Interface", "NVEditUSB_Interface",
          "Upgrade_Interface", "UpgradeNew_Interface", "UpgradeUSB_Interface", "BoardDownload_Interface",
          "BoardDownloadUSB_Interface", "BINDownload_Interface", "BINDownloadUSB_Interface",
          // PIMWrite_Interface under its C++ name.
          "_Z18PIMWrite_InterfacesPcPKcS1_tsss",
          // The transport class.
          "_ZN6tn62007DADAred9GetPacketEPKNS_13diag_req_typeEPNS_13diag_rsp_typeEiii"})
        EXPECT_NE(lib.Symbol(name), nullptr) << name;
    // Nothing a host may not call.
    for (const char* name : {"_ZN6tn620014LibraryContextEv",
                             "_ZN6tn620021UseLibraryEnvironmentERNS_8platform11EnvironmentE",
                             "_ZN6tn62009CDLCommon8FlashNorEv", "_ZN6tn62006RunJobERNS_7ContextERKNS_11WrapperRuleERKSt8functionIFNS_10JobOutcomeES1_EE",
                             "PIMWrite_Interface", "_ZN6tn620016CUpgradeDownload7UpgradeERKNS_11UpgradeArgsE"})
        EXPECT_EQ(lib.Symbol(name), nullptr) << name;
}

// The getters answer fixed texts and numbers without any registration. Registration in mode 0 with
// every pointer null still answers 1, and so does a PIM read.
TEST(SharedLibrary, GettersAndRegistration)
{
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    using Text = const char* (*)();
    auto text = [&](const char* name) { return reinterpret_cast<Text>(lib.Symbol(name))(); };
    EXPECT_STREQ(text("GetModelName_Interface"), "TN6200");
    EXPECT_STREQ(text("GetModelKind_Interface"), "Tri Mode");
    EXPECT_STREQ(text("GetBINVersion_Interface"), "TN62,TN6200");
    EXPECT_EQ(reinterpret_cast<short (*)()>(lib.Symbol("GetSPCAddress_Interface"))(), 0);
    EXPECT_EQ(reinterpret_cast<int (*)()>(lib.Symbol("GetPRLItemNum_Interface"))(), 5181);
    EXPECT_EQ(reinterpret_cast<int (*)()>(lib.Symbol("GetERIItemNum_Interface"))(), 5182);

    using Register = int (*)(short, int*, char*, int, int, int*, char*, char*, const char*, const char*, const char*,
                             const char*, const char*, int, int, int);
    auto reg = reinterpret_cast<Register>(lib.Symbol("fnPassPara_Interface"));
    EXPECT_EQ(reg(0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  0, 0, 0),
              1);
    EXPECT_EQ(reinterpret_cast<int (*)(short, int, const char*, const char*)>(lib.Symbol("PIMRead_Interface"))(
                  0, 0, nullptr, nullptr),
              1);
}

} // namespace
