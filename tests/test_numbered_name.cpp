// "<name> (<n>)", made and read back: the import finds the skins it placed
// under numbered names by it, so a name it didn't make must not read as one.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/shared/numbered_name.h"

namespace {

TEST(NumberedName, TheFirstIsTheNameItselfTheRestCarryTheirNumber) {
    EXPECT_EQ(core::numberedName("Original", 1), "Original");
    EXPECT_EQ(core::numberedName("Original", 2), "Original (2)");
    // A name that already ends in a number gets a second one behind it; the 2 isn't counted up.
    EXPECT_EQ(core::numberedName("red (2)", 10), "red (2) (10)");
    // Starts at 2 because number 1 adds no suffix to read back. The values cross digit counts, up
    // to nine digits; the table below has ten digits refused.
    for (const int n : {2, 9, 10, 999, 9999, 123456789}) {
        const auto parsed = core::parseNumberedName(core::numberedName("red stripes", n));
        ASSERT_TRUE(parsed) << n;
        EXPECT_EQ(parsed->base, "red stripes") << n;
        EXPECT_EQ(parsed->number, n);
    }
}

TEST(NumberedName, ReadsOnlyWhatItCouldHaveMade) {
    struct Case {
        const char* name;
        // Empty when the name must not parse; base is then left unchecked.
        std::optional<int> number;
        const char* base;
    };
    // Only the last group is taken off, so "red (2) (3)" gives 3 and the base "red (2)".
    const Case cases[] = {
        {"red (1)", 1, "red"},
        {"red (2) (3)", 3, "red (2)"},
        {" (4)", 4, ""},
        {"red", std::nullopt, ""},
        {"red (02)", std::nullopt, ""},
        {"red (0)", std::nullopt, ""},
        {"red ()", std::nullopt, ""},
        {"red (-2)", std::nullopt, ""},
        {"red (2a)", std::nullopt, ""},
        {"red(2)", std::nullopt, ""},
        {"red (2) ", std::nullopt, ""},
        {"red (2", std::nullopt, ""},
        {"red (1234567890)", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto parsed = core::parseNumberedName(c.name);
        // Once both agree, the skip below also guards the dereference of c.number.
        ASSERT_EQ(parsed.has_value(), c.number.has_value()) << c.name;
        if (!parsed) continue;
        EXPECT_EQ(parsed->number, *c.number) << c.name;
        EXPECT_EQ(parsed->base, c.base) << c.name;
    }
}

}  // namespace
