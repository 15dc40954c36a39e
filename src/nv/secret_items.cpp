#include "nv/secret_items.h"

#include <algorithm>

namespace tn6200 {

namespace {

constexpr SecretItem kSecretItems[] = {
    {25, "A-key"},
    {27, "Shared secret data A"},
    {29, "Shared secret data B"},
    {82, "Lock code"},
    {85, "Service Programming Code"},
    {187, "Standard password"},
    {319, "PAP password"},
    {466, "Mobile IP shared secrets"},
    {889, "Mobile IP MN authenticator"},
    {906, "SIP password"},
    {1192, "AN password"},
    {1979, "Brew key"},
    {5166, "WAP password"},
};

} // namespace

std::span<const SecretItem> SecretItems() { return kSecretItems; }

bool IsSecretItem(int item)
{
    return std::any_of(std::begin(kSecretItems), std::end(kSecretItems),
                       [item](const SecretItem& s) { return s.item == item; });
}

} // namespace tn6200
