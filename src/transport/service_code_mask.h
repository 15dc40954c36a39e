#pragma once
// Secrets kept out of the error login file: the service programming code and the values of the
// secret NV items. The service programming code first. A user sends that file to
// whoever helps them, so the frames that carry the code show '*' in its place: the answer to
// the code read (command 0x11, six code bytes at 4) and a code request echoed back (command
// 0x41 with the six code characters at 1). Their two check bytes are masked as well: with the
// rest of the frame known, a check sequence over six digits gives the code away in a moment.
//
// Masking works on the frame log's texts ("RX : " and blank-separated hexadecimal pairs, as
// DADAred::StrToBin writes them) when the file is written, so the transport's receive path
// stays as it is.
#include <functional>
#include <string>

namespace tn6200 {

// The text of one logged frame with the code's bytes (and the check bytes) shown as "**"; any
// other text is returned as it is.
std::string MaskServiceCode(const std::string& frameText);

// As MaskServiceCode, and the value of every NV item read or write answer (command 0x26 or 0x27)
// whose item secretItem names (the NV layer's table of secret items, handed down through the
// environment): its data bytes and the check bytes shown as "**".
std::string MaskSecrets(const std::string& frameText, const std::function<bool(int item)>& secretItem);

} // namespace tn6200
