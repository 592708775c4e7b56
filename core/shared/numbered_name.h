// "<name> (<n>)": the name a folder takes where its own name is taken (a skin
// an import places, the tool's Original folder). Each caller keeps its own
// bound on n.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace core {

// The name itself for n = 1, "<name> (<n>)" for any other n.
std::string numberedName(std::string_view name, int n);

// A name numberedName made for some n of 1 to 999,999,999: what it is made of.
// The number is written without a leading zero; "(1)" counts too, though
// numberedName never writes it.
struct NumberedName {
    std::string base;
    int number = 0;
};
std::optional<NumberedName> parseNumberedName(std::string_view name);

}  // namespace core
