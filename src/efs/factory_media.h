#pragma once
// The pictures and MIDI ringers the handset carries from the factory in its picture and sound
// folders. Clearing a Brew folder keeps every file whose name begins with the same four
// characters as one of them (the handset rebuilds nothing it would lose).
#include <array>
#include <string_view>

namespace tn6200::efs {

inline constexpr std::array<std::string_view, 15> kFactoryPictures = {
    "Aurora.jpg",  "Beach.jpg",  "Bubbles.jpg", "Canyon.jpg", "Daisy.jpg",   "Fireworks.jpg", "Glacier.jpg", "Harbor.jpg",
    "Lagoon.jpg",  "Meadow.jpg", "Nebula.jpg",  "Orchid.jpg", "Pebbles.jpg", "Sunrise.jpg",   "Tulips.jpg",
};

inline constexpr std::array<std::string_view, 5> kFactoryRingers = {
    "Allegro.mid", "Chimes.mid", "Marimba.mid", "Rondo.mid", "Waltz.mid",
};

// Characters compared.
inline constexpr std::size_t kFactoryPrefix = 4;

} // namespace tn6200::efs
