// Where a file of a car is, in a skin folder, the game's car folder or a kept
// folder alike: at its top (*.ini, screen.jpg) or in its textures folder (*.dds).
#pragma once

#include <compare>
#include <string>

namespace core {

// Top before Textures: the install record lists a game folder's files in this order.
enum class Place { None, Top, Textures };  // None: no file a skin takes

// A file of the game's car folder, as the install record and the keeper of
// the game's own files know it: by its place and the name the game folder
// spells it with.
struct GameFile {
    Place place = Place::Top;
    std::string name;

    auto operator<=>(const GameFile&) const = default;
};

}  // namespace core
