// The folder listing behind the picker's tree, on real temporary folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/Portable.h"
#include "tests/support/TempTree.h"
#include "platform/folders.h"
#include "platform/fs.h"

namespace {

using testsupport::TempTree;

// The parts of a folder entry that the tests compare as a whole. subFoldersKnown isn't among them
// and is checked on its own.
struct Seen {
    std::string name;
    std::string path;
    bool hasSubFolders;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << "{" << s.name << ", " << s.path << ", " << s.hasSubFolders << "}";
}

// What listFolders gives for a folder that can be read, in name order.
std::vector<Seen> listed(const std::string& path, bool includeHidden = false) {
    std::vector<platform::FolderInfo> folders;
    // An EXPECT, because ASSERT returns without a value and can't be used in a function that
    // returns one.
    EXPECT_EQ(platform::listFolders(path, includeHidden, folders), std::error_code()) << path;
    std::vector<Seen> seen;
    for (const auto& f : folders) seen.push_back({f.name, f.path, f.hasSubFolders});
    // Sorted here so that the tests don't depend on the order of the listing. The comparison goes
    // by bytes: a dot comes before capitals and capitals before small letters, hence "With sub"
    // ahead of "name.with.dots" in the expected lists.
    std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.name < b.name; });
    return seen;
}

// One folder for each case: with a folder inside, with only a file inside, empty, and with dots in
// its name. The file beside them must not appear, and a file inside a folder doesn't make it count
// as holding folders.
TEST(Folders, ListsOnlyFoldersWithFullPathsAndWhetherTheyHoldFolders) {
    TempTree tree;
    tree.folder("top/With sub/inner");
    tree.file("top/Only files/a.txt", "a");
    tree.folder("top/Empty");
    tree.folder("top/name.with.dots/x");
    tree.file("top/file.txt", "not listed");
    const std::string top = (tree / "top").string();
    // Expected paths are joined by the platform layer, so they carry the separator of the platform
    // the test runs on.
    const auto in = [&](const std::string& name) { return platform::join(top, name); };
    const std::vector<Seen> expected = {
        {"Empty", in("Empty"), false},
        {"Only files", in("Only files"), false},
        {"With sub", in("With sub"), true},
        {"name.with.dots", in("name.with.dots"), true},
    };
    EXPECT_EQ(listed(top), expected);
    // A path given with its separator at the end doesn't get a second one.
    EXPECT_EQ(listed(top + platform::kSeparator), expected);
    EXPECT_TRUE(platform::hasSubFolders(top, false));
    EXPECT_FALSE(platform::hasSubFolders(in("Only files"), false));
    EXPECT_FALSE(platform::hasSubFolders(in("Empty"), false));
}

// The tree's listing: the same folders from one read, none of them looked
// into, until hasSubFolders is asked for one.
TEST(Folders, AnUnopenedListingGivesTheSameFoldersAndLeavesTheirInsidesUnknown) {
    TempTree tree;
    tree.folder("top/With sub/inner");
    tree.folder("top/Empty");
    tree.folder("top/.hidden/inner");
    tree.file("top/file.txt", "not listed");
    testsupport::hideDotNames(tree.root());
    const std::string top = (tree / "top").string();
    for (const bool includeHidden : {false, true}) {
        SCOPED_TRACE(includeHidden ? "with hidden folders" : "without hidden folders");
        std::vector<platform::FolderInfo> folders;
        ASSERT_EQ(platform::listFoldersUnopened(top, includeHidden, folders), std::error_code());
        std::vector<Seen> unopened;
        for (const auto& f : folders) {
            // hasSubFolders is only an assumption while this is false, so callers must look at
            // both.
            EXPECT_FALSE(f.subFoldersKnown) << f.name;
            unopened.push_back({f.name, f.path, f.hasSubFolders});
        }
        std::sort(unopened.begin(), unopened.end(), [](const Seen& a, const Seen& b) { return a.name < b.name; });
        // The full listing serves as the reference for names and paths. Only the flag may differ:
        // "Empty" has false here and true in the unopened listing.
        std::vector<Seen> expected = listed(top, includeHidden);
        // Stops here on a different count, before whole lists are compared.
        ASSERT_EQ(unopened.size(), expected.size());
        for (auto& seen : expected) seen.hasSubFolders = true;  // an expand button until looked into
        EXPECT_EQ(unopened, expected);
    }
    std::vector<platform::FolderInfo> folders;
    ASSERT_EQ(platform::listFolders(top, false, folders), std::error_code());
    for (const auto& f : folders) EXPECT_TRUE(f.subFoldersKnown) << f.name;
    // The vector still holds the folders read just above, so finding it empty afterwards shows
    // that a failed listing clears it.
    EXPECT_TRUE(platform::failed(platform::listFoldersUnopened((tree / "missing").string(), false, folders)));
    EXPECT_TRUE(folders.empty());
}

// The flag works on two levels: which folders are listed, and which inner folders count for
// hasSubFolders. "Only hidden inside" is itself visible and holds just ".secret", so it is listed
// both times, with false at first and true once hidden folders are asked for.
TEST(Folders, HiddenFoldersCountOnlyWhenAskedFor) {
    TempTree tree;
    tree.folder("top/.hidden/inner");
    tree.folder("top/Only hidden inside/.secret");
    // Built from a UTF-8 literal as a path, so the folder gets the same name whatever the narrow
    // encoding; narrowName then gives the bytes the listing should return.
    const std::filesystem::path nonAscii = tree.root() / "top" / std::filesystem::path(u8"Caf\u00e9 R\u00e9glages");
    std::filesystem::create_directory(nonAscii);
    testsupport::hideDotNames(tree.root());
    const std::string top = (tree / "top").string();
    const auto in = [&](const std::string& name) { return platform::join(top, name); };
    const std::string cafe = testsupport::narrowName(nonAscii.filename());

    EXPECT_EQ(listed(top),
              (std::vector<Seen>{{cafe, in(cafe), false}, {"Only hidden inside", in("Only hidden inside"), false}}));
    EXPECT_EQ(listed(top, true), (std::vector<Seen>{{".hidden", in(".hidden"), true},
                                                    {cafe, in(cafe), false},
                                                    {"Only hidden inside", in("Only hidden inside"), true}}));
    EXPECT_FALSE(platform::hasSubFolders(in("Only hidden inside"), false));
    EXPECT_TRUE(platform::hasSubFolders(in("Only hidden inside"), true));
}

// Says so beside its empty listing; an empty folder is no error.
TEST(Folders, WhatCantBeListedHasNoFolders) {
    TempTree tree;
    const std::string file = tree.file("plain.txt", "x").string();
    const std::string missing = (tree / "missing").string();
    // A regular file, a path that doesn't exist, and an empty path: each must fail in both listing
    // functions.
    for (const std::string& path : {file, missing, std::string()}) {
        for (const auto list : {platform::listFolders, platform::listFoldersUnopened}) {
            // Starts with an entry in it, so that a function which fails without clearing its
            // output is noticed.
            std::vector<platform::FolderInfo> folders{{"left from before", "", false}};
            EXPECT_TRUE(platform::failed(list(path, false, folders))) << path;
            EXPECT_TRUE(folders.empty()) << path;
        }
        // This one has no way to return an error; a path that can't be read simply counts as
        // having no folders.
        EXPECT_FALSE(platform::hasSubFolders(path, false)) << path;
    }
    // The other half of the rule: listed itself expects no error code, so this passes only if the
    // empty folder is read successfully.
    EXPECT_TRUE(listed(tree.folder("empty").string()).empty());
}

// Runs against the real machine, whose names and folders aren't known beforehand, so it asks only
// that they aren't empty.
TEST(Folders, TheComputerIsNamedAndHoldsSomething) {
    const platform::Computer computer = platform::computer();
    EXPECT_FALSE(computer.displayName.empty());
    std::vector<platform::FolderInfo> held;
    ASSERT_EQ(platform::listComputer(false, held), std::error_code());
    // Stops the test when nothing is held, as the loop below would then check nothing and pass.
    ASSERT_FALSE(held.empty());
    for (const auto& f : held) {
        EXPECT_FALSE(f.name.empty());
        EXPECT_FALSE(f.path.empty()) << f.name;
    }
}

}  // namespace
