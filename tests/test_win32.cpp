// What only the win32 backend has: file attributes, the system's own error
// codes, and sharing between open files. Built for Windows only; CI runs it
// under Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/CaseName.h"
#include "tests/support/ChildRole.h"
#include "tests/support/Portable.h"
#include "tests/support/TempTree.h"
#include "tools/ArchiveWriter.h"
#include "core/shared/error_cause.h"
#include "core/shared/failure.h"
#include "core/import/import.h"
#include "core/install/installer.h"
#include "core/install/install_record.h"
#include "core/shared/library.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "core/shared/settings.h"

namespace fs = std::filesystem;
using platform::File;
using platform::Mask;
using testsupport::TempTree;
using Names = std::vector<std::string>;

namespace {

// Adds to the attributes already there instead of replacing them, so a file's archive bit
// survives. A failed ASSERT leaves only this helper: the calling test is marked as failed but runs
// on.
void addAttributes(const fs::path& path, DWORD attributes) {
    const DWORD old = ::GetFileAttributesW(path.c_str());
    ASSERT_NE(old, INVALID_FILE_ATTRIBUTES) << path;
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), old | attributes)) << path;
}

// For a path the system can't read this is INVALID_FILE_ATTRIBUTES, which has every bit set. A
// check that one bit is set therefore means something only when the file is known to exist.
DWORD attributesOf(const fs::path& path) { return ::GetFileAttributesW(path.c_str()); }

// Wine's ntdll exports wine_get_version and the one in Windows does not, so finding the function
// is enough; it is never called.
bool underWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// Another program's handle on a file, opened with the given sharing.
struct ForeignHandle {
    HANDLE handle;
    // `share` is what later opens are allowed to do: 0 shuts everybody out. As this handle itself
    // reads and writes, a later open must also share both, or it gets a sharing violation whatever
    // `share` says.
    ForeignHandle(const fs::path& path, DWORD share)
        : handle(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr)) {
    }
    ~ForeignHandle() {
        // A failed open leaves INVALID_HANDLE_VALUE, not null, so that is the value to test. The
        // tests assert on it before they rely on the hold.
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
};

// "test_win32.exe --hold <path>": another program that holds a file open,
// shared with no one, until its input closes, as a running game holds its
// files. It says "held" once it does, and ends before any test runs.
const bool kRunAsHolder = [] {
    // This runs while the program's globals are initialized, before main and so before any test.
    // An ordinary run has no such argument and goes on with false; the holder never gets past
    // ExitProcess below.
    const auto argument = testsupport::childArgument(L"--hold");
    if (!argument) return false;
    const std::wstring& path = *argument;
    const HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // The parent waits for this word before it goes on. Output to a pipe is buffered, so without
    // the flush the word would stay here while both programs wait for each other.
    std::puts(file == INVALID_HANDLE_VALUE ? "not held" : "held");
    std::fflush(stdout);
    char c;
    // The bytes themselves don't matter. fread returns 0 once the parent closes its end of the
    // pipe, and the exit that follows closes the file handle and frees the file.
    while (std::fread(&c, 1, 1, stdin) == 1) {
    }
    ::ExitProcess(0);
}();

// Runs the holder on `path` for as long as it lives.
class FileHolder {
public:
    explicit FileHolder(const fs::path& path) {
        // TRUE makes both ends of each pipe inheritable, which the child needs for its own two.
        // The parent's ends are then taken out again: a child that inherited the writing end of
        // its own input would never see that input end.
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        HANDLE childIn = nullptr, childOut = nullptr;
        // Every early return in this constructor leaves held_ false, so a test that asserts held()
        // stops there instead of running without the hold.
        if (!::CreatePipe(&childIn, &input_, &inherited, 0) || !::CreatePipe(&output_, &childOut, &inherited, 0))
            return;
        ::SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        wchar_t self[MAX_PATH];
        ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        // The program's path is quoted because it may contain spaces. The command is a string of
        // its own because CreateProcessW may write into the buffer it is given, which rules out a
        // literal.
        std::wstring command = L"\"" + std::wstring(self) + L"\" --hold " + path.wstring();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        // The parent's copies of the child's ends are closed right after this, started or not. If
        // childOut stayed open here, the read below would not end when the child dies without
        // saying a word.
        const bool started =
            ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process_);
        ::CloseHandle(childIn);
        ::CloseHandle(childOut);
        if (!started) return;
        // One byte less than the buffer is read, so the text always ends in a zero. The read
        // blocks until the child has spoken or gone, which is what makes the hold certain before
        // the constructor returns.
        char said[16] = {};
        DWORD got = 0;
        ::ReadFile(output_, said, sizeof said - 1, &got, nullptr);
        // Only a match at position 0 counts: "not held" contains the same word, but at position 4.
        // The line end after the word doesn't matter.
        held_ = std::string(said).rfind("held", 0) == 0;
    }
    ~FileHolder() { release(); }
    bool held() const { return held_; }
    // The order matters. Closing the input ends the child's loop, and only then can waiting for
    // the process succeed; after the wait the file is free again. Each handle is set to null once
    // closed, so the destructor may run after an explicit call.
    void release() {
        if (input_) ::CloseHandle(input_);
        input_ = nullptr;
        if (process_.hProcess) {
            ::WaitForSingleObject(process_.hProcess, 30'000);
            ::CloseHandle(process_.hProcess);
            ::CloseHandle(process_.hThread);
            process_.hProcess = nullptr;
        }
        if (output_) ::CloseHandle(output_);
        output_ = nullptr;
    }

private:
    HANDLE input_ = nullptr, output_ = nullptr;
    // Zeroed, so that release() can tell a process that never started by its null handle.
    PROCESS_INFORMATION process_{};
    bool held_ = false;
};

// The slash tells a folder from a file of the same name. Sorting goes by character code, which
// fixes the order the tests expect: "plain.ini" comes before "plain/" because '.' is 0x2E and '/'
// is 0x2F, and capitals come before small letters.
Names sortedNames(const std::vector<platform::DirEntry>& entries) {
    Names names;
    for (const auto& e : entries) names.push_back(e.name + (e.isFolder ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
}

// What a walk of a folder that is there lists, sorted.
Names walkedSorted(const std::string& folder, std::string_view pattern, Mask mask) {
    std::vector<platform::DirEntry> entries;
    // EXPECT rather than ASSERT, since a function that returns a value can't use ASSERT. After an
    // error the list is still returned and compared.
    EXPECT_EQ(platform::walk(folder, pattern, mask, entries), std::error_code()) << folder;
    return sortedNames(entries);
}

class Win32Walk : public ::testing::Test {
protected:
    TempTree tree;
    // Makes an entry for each attribute and plain ones beside them, so that each test sees by the
    // missing names which attribute a listing filters on. The folder "both" shows what happens
    // when hidden and system meet.
    void SetUp() override {
        tree.folder("lib/plain");
        tree.folder("lib/hidden");
        tree.folder("lib/system");
        tree.folder("lib/both");
        tree.file("lib/plain.ini");
        tree.file("lib/readonly.ini");
        tree.file("lib/hidden.ini");
        tree.file("lib/system.ini");
        addAttributes(tree / "lib/hidden", FILE_ATTRIBUTE_HIDDEN);
        addAttributes(tree / "lib/system", FILE_ATTRIBUTE_SYSTEM);
        addAttributes(tree / "lib/both", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        addAttributes(tree / "lib/hidden.ini", FILE_ATTRIBUTE_HIDDEN);
        addAttributes(tree / "lib/system.ini", FILE_ATTRIBUTE_SYSTEM);
        addAttributes(tree / "lib/readonly.ini", FILE_ATTRIBUTE_READONLY);
    }
    std::string lib() const { return (tree / "lib").string(); }
};

// Despite its name the mask also lets files through, read-only ones included. "*.*" also matches
// "plain", which has no dot, while "*.ini" leaves that folder out.
TEST_F(Win32Walk, DirectoriesMaskLeavesOutHiddenAndSystemEntries) {
    EXPECT_EQ(walkedSorted(lib(), "*.*", Mask::Directories), (Names{"plain.ini", "plain/", "readonly.ini"}));
    EXPECT_EQ(walkedSorted(lib(), "*.ini", Mask::Directories), (Names{"plain.ini", "readonly.ini"}));
}

// All eight entries of SetUp come back, four folders and four files, whatever their attributes.
TEST_F(Win32Walk, AnyFileMaskKeepsEverything) {
    EXPECT_EQ(walkedSorted(lib(), "*.*", Mask::AnyFile), (Names{"both/", "hidden.ini", "hidden/", "plain.ini", "plain/",
                                                                "readonly.ini", "system.ini", "system/"}));
}

TEST_F(Win32Walk, CarListLeavesOutHiddenAndSystemFoldersSkinListKeepsThem) {
    tree.enter();
    // carFolders() takes no folder and skinFolders() only a car's name: both look in the current
    // folder, so the test has to stand in the library first.
    fs::current_path(tree / "lib");
    EXPECT_EQ(core::carFolders(), Names{"plain"});
    tree.folder("lib/plain/red");
    tree.folder("lib/plain/secret");
    // The same two attributes that keep "both" out of the car list above; as a skin the folder is
    // listed all the same.
    addAttributes(tree / "lib/plain/secret", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    Names skins = core::skinFolders("plain");
    std::sort(skins.begin(), skins.end());
    EXPECT_EQ(skins, (Names{"red", "secret"}));
}

// The picker's tree, unlike the car list, hides only hidden folders.
TEST_F(Win32Walk, PickerLeavesOutHiddenFoldersButListsSystemOnes) {
    // Collects and sorts the names, because the order in which the system lists folders is not
    // what is tested.
    const auto listed = [&](const std::string& path, bool includeHidden) {
        Names names;
        std::vector<platform::FolderInfo> folders;
        EXPECT_EQ(platform::listFolders(path, includeHidden, folders), std::error_code()) << path;
        for (const auto& folder : folders) names.push_back(folder.name);
        std::sort(names.begin(), names.end());
        return names;
    };
    // "both" is missing although system folders are listed: its hidden bit alone decides. The .ini
    // files appear in neither list, as only folders are asked for.
    EXPECT_EQ(listed(lib(), false), (Names{"plain", "system"}));
    EXPECT_EQ(listed(lib(), true), (Names{"both", "hidden", "plain", "system"}));

    tree.folder("lib/plain/only system");
    addAttributes(tree / "lib/plain/only system", FILE_ATTRIBUTE_SYSTEM);
    tree.folder("lib/system/only hidden");
    addAttributes(tree / "lib/system/only hidden", FILE_ATTRIBUTE_HIDDEN);
    // Each parent has exactly one subfolder, so the answer hangs on that one's attribute: a system
    // folder counts, while a hidden one counts only when hidden folders are included.
    EXPECT_TRUE(platform::hasSubFolders((tree / "lib/plain").string(), false));
    EXPECT_FALSE(platform::hasSubFolders((tree / "lib/system").string(), false));
    EXPECT_TRUE(platform::hasSubFolders((tree / "lib/system").string(), true));
}

TEST(Win32Pattern, MatchesNamesWithoutRegardToCase) {
    TempTree tree;
    // The last two names must not match "*.INI": "x.ini.bak" goes on after the extension and "ini"
    // has no dot. The folder F.INI made below shows that the pattern applies to folders too.
    for (const char* name : {"a.ini", "B.INI", "c.Ini", "d.dds", "x.ini.bak", "ini"})
        tree.file(std::string("s/") + name);
    tree.folder("s/F.INI");
    const std::string s = (tree / "s").string();
    EXPECT_EQ(walkedSorted(s, "*.INI", Mask::Directories), (Names{"B.INI", "F.INI/", "a.ini", "c.Ini"}));
    EXPECT_EQ(walkedSorted(s, "*.DdS", Mask::Directories), Names{"d.dds"});
    // "?" stands for the single letter before the dot, so the same four names match as with
    // "*.INI".
    EXPECT_EQ(walkedSorted(s, "?.ini", Mask::AnyFile), (Names{"B.INI", "F.INI/", "a.ini", "c.Ini"}));
}

TEST(Win32MatchLastName, KeepsThePathWhichFindsTheEntryInAnyCase) {
    TempTree tree;
    tree.file("game/Cars/Car/Textures/Body.dds", "body");
    // Three of the names differ in case from those on the disk. The system finds the entry anyway,
    // so the path comes back as it was asked and not with the spelling on the disk.
    const std::string asked = (tree / "game/cars/CAR/textures").string();
    EXPECT_EQ(platform::matchLastNameIgnoringCase(asked), asked);
    EXPECT_TRUE(platform::isFolder(asked));
    std::string content;
    EXPECT_EQ(platform::readWholeFile(platform::join(asked, "BODY.DDS"), UINT64_MAX, content), std::error_code());
    EXPECT_EQ(content, "body");
    const std::string missing = (tree / "game/cars/other").string();
    // A name that isn't there also comes back unchanged, and asking for it creates nothing.
    EXPECT_EQ(platform::matchLastNameIgnoringCase(missing), missing);
    EXPECT_FALSE(fs::exists(missing));
}

struct OpenCase {
    const char* what;
    const char* path;  // under the test's tree, which holds the folder "folder"
    File::Mode mode;
    int code;  // the system's own number
};

// GoogleTest finds this overload by the argument's type and uses it to print the parameter, which
// would otherwise show up in messages as raw bytes.
void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.what; }

class Win32FileOpen : public ::testing::TestWithParam<OpenCase> {};

// Every case gets a fresh tree with one empty folder. The two listings at the end show that a
// failed open, even one that was to create the file, leaves nothing behind in either place.
TEST_P(Win32FileOpen, GivesTheSystemsErrorCode) {
    const auto& c = GetParam();
    TempTree tree;
    tree.folder("folder");
    File file;
    EXPECT_EQ(file.open((tree / c.path).string(), c.mode).value(), c.code) << c.what;
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(testsupport::namesIn(tree.root()), Names{"folder"}) << c.what;
    EXPECT_TRUE(testsupport::namesIn(tree / "folder").empty()) << c.what;
}

// A missing file and a missing folder on the way to it have different codes, and the latter is the
// same for opening and creating. A folder in the file's place is "access denied" in both modes.
INSTANTIATE_TEST_SUITE_P(
    Codes, Win32FileOpen,
    ::testing::Values(
        OpenCase{"missing file", "settings.dat", File::Mode::OpenExisting, platform::error::kNotFound},
        OpenCase{"missing folder", "nowhere/settings.dat", File::Mode::OpenExisting, platform::error::kPathNotFound},
        OpenCase{"create in a missing folder", "nowhere/settings.dat", File::Mode::CreateOrTruncate,
                 platform::error::kPathNotFound},
        OpenCase{"a folder", "folder", File::Mode::OpenExisting, platform::error::kAccessDenied},
        OpenCase{"create over a folder", "folder", File::Mode::CreateOrTruncate, platform::error::kAccessDenied},
        OpenCase{"wildcard in the name", "folder/a*b.dat", File::Mode::CreateOrTruncate, ERROR_INVALID_NAME}),
    testsupport::NamedByWhat());

TEST(Win32File, ReadOnlyFileDoesNotOpenForWriting) {
    // Where the read-only attribute doesn't stop a write, the opens below would succeed and say
    // nothing about the code, so the test is skipped with the reason.
    if (const std::string why = testsupport::readOnlyIgnoredReason(); !why.empty()) GTEST_SKIP() << why;
    TempTree tree;
    const auto path = tree.file("settings.dat", "old");
    addAttributes(path, FILE_ATTRIBUTE_READONLY);
    File file;
    EXPECT_EQ(file.open(path.string(), File::Mode::OpenExisting), platform::error::kAccessDenied);
    EXPECT_EQ(file.open(path.string(), File::Mode::CreateOrTruncate), platform::error::kAccessDenied);
    // The old content shows that CreateOrTruncate was refused before it cut the file.
    EXPECT_EQ(testsupport::readFile(path), "old");
    core::GameDirRecord gameDir;
    EXPECT_FALSE(core::loadSettings(gameDir, path.string()));
}

TEST(Win32File, OpenFilesShareReadingAndWritingButNotWithReadWholeFile) {
    TempTree tree;
    const std::string path = tree.file("settings.dat", "0123456789").string();
    File first, second;
    ASSERT_EQ(first.open(path, File::Mode::OpenExisting), std::error_code());
    ASSERT_EQ(second.open(path, File::Mode::OpenExisting), std::error_code());
    std::size_t written = 0;
    // Overwrites the first two of ten bytes. `second`, opened before the write, reads "ab23456789"
    // although `first` is still open, so the write is visible to other handles before any close.
    ASSERT_EQ(first.write("ab", 2, written), std::error_code());
    char buffer[10] = {};
    std::size_t got = 0;
    ASSERT_EQ(second.read(buffer, sizeof buffer, got), std::error_code());
    EXPECT_EQ(std::string(buffer, got), "ab23456789");
    // A picture load lets others read while it reads, not write.
    std::string content;
    EXPECT_EQ(platform::readWholeFile(path, UINT64_MAX, content),
              std::error_code(ERROR_SHARING_VIOLATION, platform::ioCategory()));
    // Both handles have to go before the whole file can be read: each was opened for writing, and
    // either one would cause the same sharing violation.
    ASSERT_EQ(first.close(), std::error_code());
    ASSERT_EQ(second.close(), std::error_code());
    EXPECT_EQ(platform::readWholeFile(path, UINT64_MAX, content), std::error_code());
    EXPECT_EQ(content, "ab23456789");
}

TEST(Win32File, AFileHeldWithoutSharingIsASharingViolation) {
    TempTree tree;
    const auto path = tree.file("settings.dat", std::string(101, '\0'));
    // Shares nothing, so whichever access the code under test asks for, its open must fail. The
    // handle stays open until the end of the test and so covers loadSettings too.
    ForeignHandle other(path, 0);
    ASSERT_NE(other.handle, INVALID_HANDLE_VALUE);
    File file;
    EXPECT_EQ(file.open(path.string(), File::Mode::OpenExisting).value(), ERROR_SHARING_VIOLATION);
    core::GameDirRecord gameDir;
    EXPECT_FALSE(core::loadSettings(gameDir, path.string()));
    // The code is 32. It has no wording of its own here, so the text is just the number.
    EXPECT_EQ(core::ioErrorText(ERROR_SHARING_VIOLATION), "I/O error 32");
}

struct SaveCase {
    const char* what;
    int code;
    const char* text;
    // A function and not a ready path, because the parameters are built before any test runs and
    // each test makes its own tree.
    std::function<std::string(TempTree&)> prepare;  // makes the tree, returns the settings path
    bool onSmallDisk = false;                       // the tree on the small file system the Windows stage mounts
};

void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.what; }

// A small file system for a real full disk (a tmpfs of some hundred KiB that
// scripts/test-windows mounts when it runs as root), or empty.
std::string smallDisk() {
    // getenv gives null for an unset variable, which must not reach std::string. Unset and set to
    // nothing therefore look the same to the caller, which skips the case.
    const char* folder = std::getenv("GLARV_TEST_SMALL_DISK");
    return folder ? folder : "";
}

// Writes to a file beside the tree's own until the disk takes no more.
void fillDisk(const TempTree& tree) {
    std::FILE* filler = std::fopen((tree / "filler").string().c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::string block(4096, 'f');
    // Each block is flushed at once, so a full disk shows up in the loop and not first at fclose.
    // The loop ends at the first block that is written short or can't be flushed.
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
}

class Win32SettingsSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(Win32SettingsSave, FailsWithTheCodeAndTextAndLeavesTheFolderAsItWas) {
    const auto& c = GetParam();
    if (c.onSmallDisk && smallDisk().empty())
        GTEST_SKIP() << "needs a small file system in GLARV_TEST_SMALL_DISK (scripts/test-windows mounts one as root)";
    TempTree tree = c.onSmallDisk ? TempTree(smallDisk()) : TempTree();
    // The case is prepared before the listing below is taken, so its old file, and the filler on a
    // full disk, belong to the state that the failed save must leave unchanged.
    const std::string path = c.prepare(tree);
    const Names before = testsupport::namesIn(tree.root());
    const std::string oldContent = testsupport::readFile(path);
    core::GameDirRecord gameDir;
    gameDir.assign("C:\\Games\\Glarv");
    try {
        core::saveSettings(gameDir, path);
        // Reached only when nothing was thrown. It records the failure without leaving the test,
        // so the checks of the folder still run.
        ADD_FAILURE() << c.what << ": the save succeeded";
    } catch (const core::IoError& e) {
        EXPECT_EQ(e.code(), c.code) << c.what;
        EXPECT_STREQ(e.what(), c.text) << c.what;
    }
    // Compares the names in the folder, where a temporary file left by the failed save would show,
    // as would a settings file that wasn't there before.
    EXPECT_EQ(testsupport::namesIn(tree.root()), before) << c.what;
    EXPECT_EQ(testsupport::readFile(path), oldContent) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, Win32SettingsSave,
    ::testing::Values(SaveCase{"missing folder", platform::error::kPathNotFound, "Invalid filename",
                               [](TempTree& t) { return (t / "nowhere/settings.dat").string(); }},
                      SaveCase{"read-only file", platform::error::kAccessDenied, "File access denied",
                               [](TempTree& t) {
                                   const auto path = t.file("settings.dat", "old record");
                                   // The attribute comes after the content, since a read-only file
                                   // could not be written any more.
                                   addAttributes(path, FILE_ATTRIBUTE_READONLY);
                                   return path.string();
                               }},
                      SaveCase{"a folder of that name", platform::error::kAccessDenied, "File access denied",
                               [](TempTree& t) { return t.folder("settings.dat").string(); }},
                      // The system's own code: "Disk full" (101) is only a write that
                      // wrote less than it was asked without failing.
                      SaveCase{"full disk", ERROR_DISK_FULL, "I/O error 112",
                               [](TempTree& t) {
                                   // The old record has to be written before the disk is filled,
                                   // as there would be no room for it afterwards.
                                   const auto path = t.file("settings.dat", "old record");
                                   fillDisk(t);
                                   return path.string();
                               },
                               true}),
    testsupport::NamedByWhat());

TEST(Win32SettingsSave, AFileInUseStaysWhole) {
    TempTree tree;
    const auto path = tree.file("settings.dat", "old record");
    // Deleting is the one thing not shared, and moving another file over this one needs it.
    // Reading and writing are shared so that readFile can check the content below while the handle
    // is still open.
    ForeignHandle other(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(other.handle, INVALID_HANDLE_VALUE);
    core::GameDirRecord gameDir;
    gameDir.assign("C:\\Games\\Glarv");
    EXPECT_THROW(core::saveSettings(gameDir, path.string()), core::IoError);
    EXPECT_EQ(testsupport::readFile(path), "old record");
    EXPECT_EQ(testsupport::namesIn(tree.root()), Names{"settings.dat"});
}

TEST(Win32SettingsSave, ReplacesTheFileAndKeepsItsHiddenAttribute) {
    TempTree tree;
    const auto fresh = tree / "fresh/settings.dat";
    tree.folder("fresh");
    core::GameDirRecord gameDir;
    gameDir.assign("C:\\Games\\Glarv");
    core::saveSettings(gameDir, fresh.string());
    // Masks out the two bits of interest, so the archive bit that a new file normally has doesn't
    // matter.
    EXPECT_EQ(attributesOf(fresh) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), 0u)
        << "the temporary file's hidden attribute stayed";

    // Starts as 150 letters that are not a settings record. Both files are saved from the same
    // gameDir, so they must be equal afterwards: any part of the old content left over would show
    // in the comparison with `fresh`.
    const auto hidden = tree.file("settings.dat", std::string(150, 'x'));
    addAttributes(hidden, FILE_ATTRIBUTE_HIDDEN);
    core::saveSettings(gameDir, hidden.string());
    EXPECT_EQ(testsupport::readFile(hidden), testsupport::readFile(fresh));
    // The opposite of the first save: a file that was hidden before stays hidden, so the attribute
    // follows the file that is replaced.
    EXPECT_NE(attributesOf(hidden) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(testsupport::namesIn(tree.root()), (Names{"fresh", "settings.dat"}));
}

class Win32ReplaceFile : public ::testing::Test {
protected:
    TempTree tree;
    // The initializer uses `tree`, so `tree` must stay declared above it: members are initialized
    // in the order of their declaration. The size is 3 << 20 = 3,145,728 bytes.
    fs::path source = tree.file("src/body.dds", std::string(3 << 20, 'n'));
    void SetUp() override { tree.folder("dst"); }
    std::error_code copyTo(const std::string& relative) {
        return platform::replaceFile(source.string(), (tree / relative).string());
    }
};

TEST_F(Win32ReplaceFile, ReplacesAnOldFileAndKeepsTheSourcesTimeAndAttributes) {
    tree.file("dst/body.dds", "old");
    // Two days back, so that a copy stamped with the time of copying can't pass for one that took
    // over the source's time.
    const auto written = fs::last_write_time(source) - std::chrono::hours(48);
    fs::last_write_time(source, written);
    addAttributes(source, FILE_ATTRIBUTE_READONLY);
    ASSERT_EQ(copyTo("dst/body.dds"), std::error_code());
    EXPECT_EQ(testsupport::readFile(tree / "dst/body.dds"), std::string(3 << 20, 'n'));
    EXPECT_EQ(fs::last_write_time(tree / "dst/body.dds"), written);
    EXPECT_NE(attributesOf(tree / "dst/body.dds") & FILE_ATTRIBUTE_READONLY, 0u);
    // The copy takes on the source's read-only bit but must not end up hidden, as a temporary file
    // would be.
    EXPECT_EQ(attributesOf(tree / "dst/body.dds") & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(testsupport::namesIn(tree / "dst"), Names{"body.dds"});
}

TEST_F(Win32ReplaceFile, FailuresGiveTheSystemsCodeAndChangeNothing) {
    tree.file("dst/locked.dds", "old");
    addAttributes(tree / "dst/locked.dds", FILE_ATTRIBUTE_READONLY);
    tree.folder("dst/folder.dds");
    // The folder is not created to make the copy possible, which the next line checks.
    EXPECT_EQ(copyTo("missing/body.dds"), platform::error::kPathNotFound);
    EXPECT_FALSE(fs::exists(tree / "missing"));
    EXPECT_EQ(copyTo("dst/locked.dds"), platform::error::kAccessDenied);
    EXPECT_EQ(testsupport::readFile(tree / "dst/locked.dds"), "old");
    EXPECT_EQ(copyTo("dst/folder.dds"), platform::error::kAccessDenied);
    EXPECT_EQ(platform::replaceFile((tree / "src/none.dds").string(), (tree / "dst/none.dds").string()),
              platform::error::kNotFound);
    // Taken after all four failures: the two entries made at the start are alone, so neither a
    // temporary file nor an empty "none.dds" was left.
    EXPECT_EQ(testsupport::namesIn(tree / "dst"), (Names{"folder.dds", "locked.dds"}));
}

TEST_F(Win32ReplaceFile, ADestinationInUseStaysWholeAndNoTemporaryFileRemains) {
    const auto old = tree.file("dst/body.dds", "old");
    // As with a settings file in use, deleting is not shared, so the old file can't be replaced,
    // while readFile can still look at it.
    ForeignHandle game(old, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(game.handle, INVALID_HANDLE_VALUE);
    // An error code counts as true when it holds an error. Which one it is doesn't matter here,
    // only that the copy reports a failure.
    EXPECT_TRUE(copyTo("dst/body.dds"));
    EXPECT_EQ(testsupport::readFile(old), "old");
    EXPECT_EQ(testsupport::namesIn(tree / "dst"), Names{"body.dds"});
}

// A file whose name is a device's ("nul.dds"), as an archive tool can write it
// through the \\?\ prefix: every ordinary path to it opens the device instead.
// Removed the same way, before the test's tree goes: an ordinary removal of
// the tree would find the device instead.
class DeviceNamedFile {
public:
    // After the prefix the system takes the path as it stands and doesn't look for device names.
    // It also doesn't resolve relative paths or turn slashes round any more, which is why the path
    // is made absolute and given backslashes first.
    DeviceNamedFile(const fs::path& folder, const std::wstring& name)
        : path_(L"\\\\?\\" + fs::absolute(folder).make_preferred().wstring() + L"\\" + name) {
        const HANDLE h =
            ::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // A constructor can't use ASSERT, which returns from the function, so the failure is
        // recorded and the constructor left by hand.
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << "can't make " << fs::path(name).string() << ": " << ::GetLastError();
        if (h == INVALID_HANDLE_VALUE) return;
        DWORD written = 0;
        ::WriteFile(h, "real bytes", 10, &written, nullptr);
        ::CloseHandle(h);
    }
    // The object must be declared after its TempTree: locals are destroyed in reverse order, so
    // the file goes while its folder is still there.
    ~DeviceNamedFile() { ::DeleteFileW(path_.c_str()); }
    // A copy would delete the file at the end of its own life, while the first object still needs
    // it.
    DeviceNamedFile(const DeviceNamedFile&) = delete;
    DeviceNamedFile& operator=(const DeviceNamedFile&) = delete;

private:
    std::wstring path_;
};

TEST(Win32DeviceNames, AreNeitherReadNorCopiedNorOpened) {
    TempTree tree;
    tree.folder("src");
    tree.folder("dst");
    // Reserved names with and without an extension, in capitals and small letters: the extension
    // does not turn a device name into an ordinary one.
    for (const wchar_t* name : {L"NUL", L"nul.dds", L"CON.ini", L"aux.jpg", L"COM1.dds"}) {
        const DeviceNamedFile file(tree / "src", name);
        // The same file by its ordinary path, without the prefix, which is how the code under test
        // is handed its paths.
        const std::string source = (tree / "src").string() + "\\" + fs::path(name).string();
        // Something to lose: a failed read must also empty the string, so a caller never takes old
        // content for the file's.
        std::string content = "stale";
        EXPECT_TRUE(platform::failed(platform::readWholeFile(source, UINT64_MAX, content))) << source;
        EXPECT_TRUE(content.empty()) << source;
        EXPECT_TRUE(platform::failed(platform::replaceFile(source, (tree / "dst/copy.dds").string()))) << source;
        File opened;
        EXPECT_TRUE(platform::failed(opened.open(source, File::Mode::OpenExisting))) << source;
        EXPECT_FALSE(opened.isOpen());
    }
    EXPECT_TRUE(testsupport::namesIn(tree / "dst").empty());
}

TEST(Win32DeviceNames, AnInstallGivesAnErrorLineForThemAndGoesOn) {
    TempTree tree;
    tree.folder("game/Cars/car/textures");
    tree.file("lib/car/red/car.ini", "[car]");
    tree.file("lib/car/red/textures/body.dds", "body");
    // One such file among the skin's .ini files and one among its textures, so both parts of the
    // install meet one and have to go on after it.
    const DeviceNamedFile console(tree / "lib/car/red", L"con.ini");
    const DeviceNamedFile null(tree / "lib/car/red/textures", L"nul.dds");
    tree.enter();
    fs::current_path(tree / "lib");
    Names lines;
    core::installSkin((tree / "game").string(), "car", "red", [&](const std::string& line) { lines.push_back(line); });
    // Sorted, because what counts is that every file gets its line and not the order in which the
    // folder is listed.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (Names{"Copied body.dds", "Copied car.ini", "Error con.ini", "Error nul.dds"}));
    EXPECT_EQ(testsupport::namesIn(tree / "game/Cars/car"), (Names{"car.ini", "textures"}));
    EXPECT_EQ(testsupport::namesIn(tree / "game/Cars/car/textures"), Names{"body.dds"});
}

TEST(Win32Installer, SkipsHiddenAndSystemFilesOfTheSkin) {
    TempTree tree;
    tree.folder("game/Cars/car/textures");
    // Each file's content is its own name. Two of the .ini files and one texture get attributes
    // below; one plain file of each kind stays to be copied.
    for (const char* name : {"car.ini", "hidden.ini", "system.ini", "textures/body.dds", "textures/thumbs.dds"}) {
        tree.file(std::string("lib/car/red/") + name, name);
    }
    addAttributes(tree / "lib/car/red/hidden.ini", FILE_ATTRIBUTE_HIDDEN);
    addAttributes(tree / "lib/car/red/system.ini", FILE_ATTRIBUTE_SYSTEM);
    addAttributes(tree / "lib/car/red/textures/thumbs.dds", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    tree.enter();
    fs::current_path(tree / "lib");
    Names lines;
    core::installSkin((tree / "game").string(), "car", "red", [&](const std::string& line) { lines.push_back(line); });
    // Not sorted: the .ini files come before the textures. A skipped file has no line at all, not
    // even an "Error" one.
    EXPECT_EQ(lines, (Names{"Copied car.ini", "Copied body.dds"}));
    EXPECT_EQ(testsupport::namesIn(tree / "game/Cars/car"), (Names{"car.ini", "textures"}));
    EXPECT_EQ(testsupport::namesIn(tree / "game/Cars/car/textures"), Names{"body.dds"});
}

// The icon group as the resource compiler stores it.
#pragma pack(push, 2)
struct IconGroupEntry {
    // The packing of 2 matters for where the entries start. The header before them is 6 bytes long
    // and the first entry follows at once; with its DWORD aligned to 4 the compiler would move it
    // to offset 8. One entry takes 4 + 4 + 4 + 2 = 14 bytes.
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
struct IconGroup {
    WORD reserved, type, count;
    // In the resource as many entries follow as `count` says. Only the first can be reached
    // through this declaration, so the test asserts that the count is 1.
    IconGroupEntry entries[1];
};
#pragma pack(pop)

// Reads the resource bytes only: loading the icon as a picture would start
// Wine's desktop, which costs seconds.
const void* resource(const wchar_t* name, WORD type, DWORD& size) {
    const HMODULE program = ::GetModuleHandleW(nullptr);
    const HRSRC found = ::FindResourceW(program, name, MAKEINTRESOURCEW(type));
    // `size` is left alone here, so it means something only when the result isn't null.
    if (!found) return nullptr;
    size = ::SizeofResource(program, found);
    // The pointer leads into the loaded program itself: it stays valid while the program runs and
    // the caller has nothing to free.
    return ::LockResource(::LoadResource(program, found));
}

TEST(Win32Resources, MainIconIsOne48PixelPictureOf256Colours) {
    // The plain numbers of RT_GROUP_ICON and RT_ICON, since resource() takes a number and turns it
    // into a resource type itself.
    constexpr WORD kGroupIcon = 14, kIcon = 3;
    DWORD size = 0;
    const auto* group = static_cast<const IconGroup*>(resource(L"MAINICON", kGroupIcon, size));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->count, 1);
    const IconGroupEntry& entry = group->entries[0];
    EXPECT_EQ(entry.width, 48);
    EXPECT_EQ(entry.height, 48);
    EXPECT_EQ(entry.bitCount, 8);

    // The group only describes the picture; its id is the name under which the picture itself is
    // stored. From here on `size` is the picture's size and no longer the group's.
    const auto* picture = static_cast<const BITMAPINFOHEADER*>(resource(MAKEINTRESOURCEW(entry.id), kIcon, size));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->biWidth, 48);
    EXPECT_EQ(picture->biHeight, 2 * 48);  // the colours, then the transparency mask
    EXPECT_EQ(picture->biBitCount, 8);
    // Header, 256 palette entries, one byte per pixel, one bit per pixel of mask
    // in rows of 4 bytes.
    EXPECT_EQ(size, sizeof(BITMAPINFOHEADER) + 256 * 4 + 48 * 48 + 48 * 8);
    // In numbers 40 + 1024 + 2304 + 384 = 3752. A row of the mask is 48 bits, or 6 bytes, padded
    // to 8. The group must give the same size as the picture it points to.
    EXPECT_EQ(entry.bytes, size);
}

// The version information as Explorer reads it: from the program file, through
// version.dll.
class Win32VersionInfo : public ::testing::Test {
protected:
    // The pointers that value() returns lead into this block, so it must not be resized or
    // replaced while a test uses them.
    std::vector<char> block;
    void SetUp() override {
        char path[MAX_PATH];
        // A failed ASSERT in SetUp keeps the test's body from running, so the tests can count on a
        // filled block.
        ASSERT_GT(::GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
        DWORD ignored = 0;
        const DWORD size = ::GetFileVersionInfoSizeA(path, &ignored);
        ASSERT_GT(size, 0u) << "no version resource in " << path;
        block.resize(size);
        ASSERT_TRUE(::GetFileVersionInfoA(path, 0, size, block.data()));
    }
    const void* value(const std::string& name, UINT& length) {
        void* found = nullptr;
        length = 0;
        // For a name that isn't there the result is null, which each caller asserts on before it
        // reads through the pointer.
        return ::VerQueryValueA(block.data(), name.c_str(), &found, &length) ? found : nullptr;
    }
};

TEST_F(Win32VersionInfo, NumbersAreTheProjectVersion) {
    UINT length = 0;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value("\\", length));
    ASSERT_NE(fixed, nullptr);
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each DWORD holds two numbers of 16 bits. Version 1.2.3 would be 0x00010002 and 0x00030000:
    // the high and low half of the first, then the high half of the second. The low half left over
    // is a fourth number, checked to be 0 below.
    const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, GLARV_TEST_VERSION);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), 0);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u);  // neither debug nor pre-release
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_F(Win32VersionInfo, TextsNameTheProgramInItsOneTranslation) {
    struct Translation {
        WORD language, codePage;
    };
    UINT length = 0;
    const auto* translation = static_cast<const Translation*>(value("\\VarFileInfo\\Translation", length));
    ASSERT_NE(translation, nullptr);
    // The value is an array of such pairs without a count, so a length of exactly one pair is what
    // shows that there is a single translation.
    ASSERT_EQ(length, sizeof(Translation));
    char table[9];
    // The texts are filed under language and code page as four hex digits each: 0x0409 and 0x04b0
    // would give "040904b0". With the closing zero that makes the 9 characters of `table`.
    std::snprintf(table, sizeof table, "%04x%04x", translation->language, translation->codePage);

    const std::pair<const char*, std::string> texts[] = {
        {"FileDescription", "Glarv Skin Selector"},
        {"ProductName", "Glarv Skin Selector"},
        {"FileVersion", GLARV_TEST_VERSION},
        {"ProductVersion", GLARV_TEST_VERSION},
        {"LegalCopyright", "Copyright (c) 2026 The Glarv Skin Selector developers"},
        {"OriginalFilename", "GlarvSkinSelector.exe"},
    };
    for (const auto& [name, expected] : texts) {
        const auto* text =
            static_cast<const char*>(value(std::string("\\StringFileInfo\\") + table + "\\" + name, length));
        ASSERT_NE(text, nullptr) << name;
        EXPECT_EQ(std::string(text), expected) << name;
    }
}

// A temporary folder is hidden; placed, it is a plain folder. Where the name
// is taken it stays where it was, hidden, for the next name.
TEST(Win32Attributes, APlacedFolderIsPlainAndOneNotPlacedStaysHidden) {
    TempTree tree;
    tree.folder("taken");
    std::string temporary;
    ASSERT_EQ(platform::makeTemporaryFolder(tree.root().string(), temporary), std::error_code());
    // Compares the whole value and not just one bit, so any further attribute would fail as well.
    EXPECT_EQ(attributesOf(temporary), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
    // The name belongs to another folder. The error has to be recognizable as "already exists", so
    // that a caller can tell it from other failures and try the next name with the same temporary
    // folder.
    EXPECT_TRUE(platform::isAlreadyExists(platform::placeFolder(temporary, (tree / "taken").string())));
    EXPECT_EQ(attributesOf(temporary), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
    ASSERT_EQ(platform::placeFolder(temporary, (tree / "skin").string()), std::error_code());
    EXPECT_EQ(attributesOf(tree / "skin"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    // The folder that had the name first is untouched by the failed attempt.
    EXPECT_EQ(attributesOf(tree / "taken"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

// What a player sees in Explorer after the tool's usual work: an import, an
// install that keeps the game's files, one that keeps a hand-changed file
// beside them ("Also kept"), a restore by installing "Original", and a settings
// save. Every folder is a plain folder and every file as a copy or a new file
// leaves it (archive only): nothing hidden, system or read-only, and nothing
// left over.
TEST(Win32Attributes, EverythingTheToolLeavesIsPlainAsAPlayerSeesIt) {
    TempTree tree;
    tree.file("game/Cars/bmw/car.ini", "game car.ini");
    tree.file("game/Cars/bmw/textures/body.dds", "game body");
    tree.folder("lib/bmw");
    const fs::path archive = tree / "Gold.zip";
    fixtures::writeArchive(archive, fixtures::ArchiveFormat::ZipDeflated,
                           {{"Gold/car.ini", "gold car.ini"}, {"Gold/textures/body.dds", "gold body"}});
    tree.enter();
    fs::current_path(tree / "lib");
    const std::string game = (tree / "game").string();
    const auto ignore = [](const std::string&) {};

    const auto imported = core::importArchive(archive.string(), ".", "bmw", ignore);
    ASSERT_EQ(imported.status, core::ImportResult::Status::Imported);
    // An empty list means that no game file was left unkept. The game's own car.ini and body.dds
    // are now in "Original", and the skin's files are in the game.
    ASSERT_TRUE(core::installSkin(game, "bmw", "Gold", ignore).names.empty());
    // A record lost and a game file changed by hand: kept beside the first.
    fs::remove(tree / "lib/bmw" / core::kInstallRecordFile);
    tree.file("game/Cars/bmw/car.ini", "player's car.ini");
    ASSERT_TRUE(core::installSkin(game, "bmw", "Gold", ignore).names.empty());
    // "Original" holds the files kept at the first install. The player's car.ini went to "Also
    // kept/1" in the second one, so the assertion below finds "game car.ini" back in the game.
    ASSERT_TRUE(core::installSkin(game, "bmw", "Original", ignore).names.empty());
    core::GameDirRecord gameDir;
    gameDir.assign(game);
    core::saveSettings(gameDir, "settings.dat");  // a new file, then one replaced
    core::saveSettings(gameDir, "settings.dat");
    ASSERT_EQ(testsupport::readFile(tree / "game/Cars/bmw/car.ini"), "game car.ini");

    constexpr DWORD kFolder = FILE_ATTRIBUTE_DIRECTORY;
    constexpr DWORD kFile = FILE_ATTRIBUTE_ARCHIVE;
    // Lists every entry below the tree's root, so a file left over fails the comparison just as a
    // wrong attribute does. A file the tool newly leaves behind on purpose has to be added here.
    const std::map<std::string, DWORD> expected = {
        {"Gold.zip", kFile},
        {"game", kFolder},
        {"game/Cars", kFolder},
        {"game/Cars/bmw", kFolder},
        {"game/Cars/bmw/car.ini", kFile},
        {"game/Cars/bmw/textures", kFolder},
        {"game/Cars/bmw/textures/body.dds", kFile},
        {"lib", kFolder},
        {"lib/settings.dat", kFile},
        {"lib/bmw", kFolder},
        {"lib/bmw/.glarv-installed", kFile},
        {"lib/bmw/Gold", kFolder},
        {"lib/bmw/Gold/car.ini", kFile},
        {"lib/bmw/Gold/textures", kFolder},
        {"lib/bmw/Gold/textures/body.dds", kFile},
        {"lib/bmw/Original", kFolder},
        {"lib/bmw/Original/.glarv-original", kFile},
        {"lib/bmw/Original/README.txt", kFile},
        {"lib/bmw/Original/car.ini", kFile},
        {"lib/bmw/Original/textures", kFolder},
        {"lib/bmw/Original/textures/body.dds", kFile},
        {"lib/bmw/Original/Also kept", kFolder},
        {"lib/bmw/Original/Also kept/1", kFolder},
        {"lib/bmw/Original/Also kept/1/car.ini", kFile},
    };
    std::map<std::string, DWORD> found;
    for (const auto& entry : fs::recursive_directory_iterator(tree.root())) {
        DWORD attributes = attributesOf(entry.path());
        // Wine shows a Unix dot file as hidden, whoever made it; Windows doesn't.
        if (underWine() && entry.path().filename().string().starts_with(".")) attributes &= ~FILE_ATTRIBUTE_HIDDEN;
        // Relative and with forward slashes, to match the keys of the expected table wherever the
        // tree lies.
        found[fs::relative(entry.path(), tree.root()).generic_string()] = attributes;
    }
    // Both tables are compared as text, so a failure shows paths and hex values line by line. A
    // map is ordered by its keys, which puts equal entries in the same place in both.
    const auto shown = [](const std::map<std::string, DWORD>& table) {
        std::string text;
        for (const auto& [path, attributes] : table) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(attributes));
            text += path + " -> " + hex + "\n";
        }
        return text;
    };
    EXPECT_EQ(shown(found), shown(expected));
}

// The running game holds its files open, shared with no one: the file it
// holds isn't replaced, its line is "Error <name>" and its cause says to close
// the game; every other file is copied. Whether the file had to be kept first
// (the first install) or is the tool's own (a later one).
TEST(Win32Install, AFileTheGameHoldsOpenSaysCloseTheGame) {
    TempTree tree;
    tree.file("game/Cars/bmw/car.ini", "game car.ini");
    tree.file("game/Cars/bmw/textures/body.dds", "game body");
    for (const std::string skin : {"red", "blue"}) {
        tree.file("lib/bmw/" + skin + "/car.ini", skin + " car.ini");
        tree.file("lib/bmw/" + skin + "/textures/body.dds", skin + " body");
    }
    tree.enter();
    fs::current_path(tree / "lib");
    const std::string game = (tree / "game").string();
    using Told = std::vector<std::pair<std::string, std::string>>;
    // The second argument of the callback is the cause, which is empty for a file that was copied.
    // The files that could not be kept go out through `unkept`, which every call overwrites.
    const auto install = [&](const std::string& skin, core::UnkeptFiles& unkept) {
        Told told;
        unkept = core::installSkin(game, "bmw", skin, [&](const std::string& line, const std::string& cause) {
            told.emplace_back(line, cause);
        });
        return told;
    };
    const std::string closeTheGame =
        "Another program is using this file. If the game is running, close it and install again.";
    const Told heldCarIni = {{"Error car.ini", closeTheGame}, {"Copied body.dds", ""}};
    core::UnkeptFiles unkept;
    {
        // The braces decide how long the file is held: the holder's destructor ends the other
        // program and waits for it, so the file is free again after the block.
        FileHolder holder(tree / "game/Cars/bmw/car.ini");
        ASSERT_TRUE(holder.held());
        EXPECT_EQ(install("red", unkept), heldCarIni);
        // In the first install car.ini still has to be kept before it is replaced. It can't be
        // read while it is held, so it is reported as not kept, and the error carries the reason.
        EXPECT_EQ(unkept.names, Names{"car.ini"});
        EXPECT_TRUE(core::isHeldByAnotherProgram(unkept.error)) << unkept.error.value();
    }
    // Only possible after the block, since the holder shares the file with no one, this test
    // included.
    EXPECT_EQ(testsupport::readFile(tree / "game/Cars/bmw/car.ini"), "game car.ini");
    // The same install again, now with the file free: car.ini is kept and copied. That makes it
    // the tool's own file for the next part.
    EXPECT_EQ(install("red", unkept), (Told{{"Copied car.ini", ""}, {"Copied body.dds", ""}}));
    {
        FileHolder holder(tree / "game/Cars/bmw/car.ini");
        ASSERT_TRUE(holder.held());
        EXPECT_EQ(install("blue", unkept), heldCarIni);
        // This time there was nothing to keep: the held car.ini is the one the red skin put there,
        // and the game's own is already in "Original". Only replacing it fails.
        EXPECT_TRUE(unkept.names.empty());
    }
    // The install is not undone as a whole: the held car.ini stays red while body.dds beside it is
    // already blue.
    EXPECT_EQ(testsupport::readFile(tree / "game/Cars/bmw/car.ini"), "red car.ini");
    EXPECT_EQ(testsupport::readFile(tree / "game/Cars/bmw/textures/body.dds"), "blue body");
    EXPECT_EQ(testsupport::readFile(tree / "lib/bmw/Original/car.ini"), "game car.ini");
}

}  // namespace
