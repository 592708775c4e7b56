/*
 * Writes and reads back numbered folder names; parsing splits at the last " (", so the base may
 * hold brackets itself.
 */
#include "core/shared/numbered_name.h"

#include <algorithm>

namespace core {

std::string numberedName(std::string_view name, int n) {
    std::string numbered(name);
    if (n != 1) numbered += " (" + std::to_string(n) + ")";
    return numbered;
}

std::optional<NumberedName> parseNumberedName(std::string_view name) {
    // Nine digits always fit an int.
    constexpr std::size_t kMaxDigits = 9;
    const auto open = name.rfind(" (");
    if (open == std::string_view::npos || !name.ends_with(")")) return std::nullopt;
    // "Red (12)" has open = 3 and size 8, so this is substr(5, 2), "12". The closing bracket
    // checked above keeps the subtraction from wrapping.
    const std::string_view digits = name.substr(open + 2, name.size() - open - 3);
    const bool number = !digits.empty() && digits.size() <= kMaxDigits && digits[0] != '0' &&
                        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!number) return std::nullopt;
    return NumberedName{std::string(name.substr(0, open)), std::stoi(std::string(digits))};
}

}  // namespace core
