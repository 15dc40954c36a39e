// Arbitrary bodies as the NV editor page's change requests, and arbitrary cell texts through
// every check and encoding the editor takes a text with.
#include "editor/nv_edit_values.h"
#include "editor/nv_edit_web.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tn6200::nvedit;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    EditorPage::Command c;
    EditorPage::ParseCommand(text, c);
    CheckNamedAddress(text, "IP Address");
    CheckProfileAddress(text, "Home IP Address");
    CheckPdeAddress(text, "PDE IP Address");
    Min1Value(text);
    ThreeDigitValue(text);
    TwoDigitValue(text);
    std::size_t count = 0;
    MdnCodes(text, count);
    HexSecretBytes(text);
    AKeyValue(text);
    CheckRange(text, 65535, "range");
    std::string host, why;
    int port = 0;
    ParseListen(text, host, port, why);
    return 0;
}
