#pragma once
// The NV items that hold secrets: codes, keys and passwords that no screen shows and no log
// writes in clear unless the operator asks. One table, read by the NV editor's page (which masks
// them behind a "show" control) and by anything else that prints NV values.
#include <span>

namespace tn6200 {

struct SecretItem {
    int item;
    const char* what; // what the secret is, for the operator ("Service Programming Code")
};

std::span<const SecretItem> SecretItems();
bool IsSecretItem(int item);

} // namespace tn6200
