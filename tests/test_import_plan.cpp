// The layout rules of the import, as tables of entry lists: which skins an
// archive holds, which car takes them, what each skin and file is called and
// which entries are refused, and why. No archive and no file system: each
// case is a list of entries as a reader would list them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/plan/import_plan.h"
#include "tests/support/CaseName.h"

namespace {

using core::ArchiveEntry;
using core::ImportPlan;
using Kind = ArchiveEntry::Kind;
using Outcome = ImportPlan::Outcome;
using Lines = std::vector<std::string>;

// --- Entries as readers list them ----------------------------------------------

ArchiveEntry file(const std::wstring& name, std::int64_t size = 10) {
    // core::entryNamed splits the name and sets its shown text, so these cases go through the
    // splitting that the EntryNamed test below checks. Only the kind and the size are set by hand.
    ArchiveEntry entry = core::entryNamed(name);
    entry.kind = Kind::File;
    // The default of 10 bytes is counted on further down: the three files of skin() declare 30
    // together, and kRefusedEntries puts its archive limits at 29 and 30. A size of -1 stands for
    // one not declared, which passes an entry limit of 1000.
    entry.declaredSize = size;
    return entry;
}

ArchiveEntry folder(const std::wstring& name) {
    ArchiveEntry entry = core::entryNamed(name);
    // The kind makes it a folder, not a slash at the end: folder(L"red/textures/a.dds") has none
    // and still must not count as a skin's file.
    entry.kind = Kind::Folder;
    entry.declaredSize = 0;
    return entry;
}

// A symbolic link, a device, RAR 5's file copy.
ArchiveEntry other(const std::wstring& name) {
    ArchiveEntry entry = core::entryNamed(name);
    // The name is left as it was, so the entry still has a place in a skin. That is why
    // textures/evil.dds is refused with a reason instead of being passed over.
    entry.kind = Kind::Other;
    return entry;
}

ArchiveEntry encrypted(const std::wstring& name) {
    // Built on file(), so it differs from an accepted entry by the flag alone, and a refusal can
    // only come from that.
    ArchiveEntry entry = file(name);
    entry.encrypted = true;
    return entry;
}

// A name the reader couldn't decode, shown by its bytes.
ArchiveEntry undecodable(const std::string& shown) {
    // This goes round core::entryNamed, as there is no decoded name to split. The plan has only
    // the shown text to judge by: textures/ab\xff.dds looks like a skin's file and is refused,
    // while notes\xff.txt is passed over.
    ArchiveEntry entry;
    entry.name = ArchiveEntry::Name::NotText;
    entry.shown = shown;
    entry.kind = Kind::File;
    return entry;
}

// A name of which the reader kept nothing.
ArchiveEntry nameless() {
    ArchiveEntry entry;
    // With nothing of the name left, the plan can't tell whether this was a skin's file, so it has
    // to report the entry as refused, not drop it silently.
    entry.name = ArchiveEntry::Name::Missing;
    entry.shown = "?";
    entry.kind = Kind::File;
    return entry;
}

// Both sides must be vectors of one element type, and a bare brace list can't be an operand. That
// is why the tables spell out std::vector{...} and Lines{...} after a plus sign.
template <typename T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
    // The right side goes after the left in its own order. The expected lists are compared in
    // order, so entries and expected lines must be added up in the same sequence.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A skin's three kinds of file under `prefix`.
std::vector<ArchiveEntry> skin(const std::wstring& prefix) {
    // The prefix is put straight in front of the names, so it must be empty or end in a separator.
    // The order of the three must stay that of placed().
    return {file(prefix + L"car.ini"), file(prefix + L"textures/body.dds"), file(prefix + L"screen.jpg")};
}

// Each wide character is cut down to one char, which is right for ASCII only. Expected lines for
// other names are therefore written out in the tables in their escaped form.
std::string ascii(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Where those three go in the skin folder `name`.
Lines placed(const std::wstring& prefix, const std::string& name) {
    const std::string from = ascii(prefix);
    // The left side keeps the archive's spelling, the right side is the skin's own name: the
    // prefix HATCH/white/ with the name white gives "HATCH/white/car.ini -> white/car.ini".
    return {from + "car.ini -> " + name + "/car.ini", from + "textures/body.dds -> " + name + "/textures/body.dds",
            from + "screen.jpg -> " + name + "/screen.jpg"};
}

// --- The plan, as text ------------------------------------------------------------

// Each skin as "<name>", or "<shown> ! <reason>" when refused.
Lines skinsOf(const ImportPlan& plan) {
    Lines skins;
    for (const auto& s : plan.skins) skins.push_back(s.refusal.empty() ? s.name : s.shown + " ! " + s.refusal);
    return skins;
}

// Each entry not passed over: "<shown> -> <skin>/[textures/]<name>" or
// "<shown> ! <reason>".
Lines filesOf(const ImportPlan& plan, const std::vector<ArchiveEntry>& entries) {
    using Fate = core::PlannedEntry::Fate;
    Lines files;
    // planned entry i belongs to archive entry i, and the shown text is taken by that index. A
    // planner that left out or reordered entries would put the wrong names in these lines.
    for (std::size_t i = 0; i < plan.entries.size(); ++i) {
        const auto& planned = plan.entries[i];
        if (planned.fate == Fate::Refused) files.push_back(entries[i].shown + " ! " + planned.refusal);
        // An entry that is passed over adds no line, so a case checks it by its absence from the
        // expected files. The skin index is read only past this point, for entries that go into a
        // skin.
        if (planned.fate != Fate::Written) continue;
        // at() throws on an index outside the plan's skins, so a wrong index fails the case
        // instead of reading past the end.
        const std::string& skinName = plan.skins.at(planned.skin).name;
        // The file keeps its own spelling but the textures folder doesn't: TEXTURES/Body.DDS in
        // the skin caps becomes "caps/textures/Body.DDS".
        files.push_back(entries[i].shown + " -> " + skinName +
                        (planned.place == core::Place::Textures ? "/textures/" : "/") + planned.name);
    }
    return files;
}

// The library's car folders, as its listing gives them.
const std::vector<std::string> kCars = {"gt3", "RALLY", "rally", "Hatch"};

// One row of a table. The defaults describe a plain import into gt3 that succeeds, so a row names
// only what it is about. Designated initialisers must follow the order of the fields here, so
// moving a field means reordering the rows that name it.
struct PlanCase {
    const char* what;
    std::vector<ArchiveEntry> entries;
    // Where a skin takes the archive's name, this default gives "skin", which is why that name
    // turns up in rows that set no archive.
    std::string archive = "skin.zip";
    std::string car = "gt3";  // given
    Outcome outcome = Outcome::Ready;
    // Compared only when the outcome is Ready or TooLarge. Rows expecting another outcome can
    // leave it, and the two lists below, at their defaults.
    std::string plannedCar = "gt3";  // "<name> (top folder)" when the archive names it
    Lines skins = {};
    Lines files = {};
    // The first number limits one entry's declared size, the second the sum over the files to be
    // written.
    core::ImportLimits limits = {};
};

// gtest finds this by the type's namespace when it prints a parameter. Without it a failure would
// show the raw bytes of the struct instead of the sentence in what.
void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.what; }

class ImportPlanTable : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ImportPlanTable, PlacesAndNamesAsTheRulesSay) {
    const PlanCase& c = GetParam();
    const ImportPlan plan = core::planImport(c.entries, c.archive, c.car, kCars, c.limits);
    EXPECT_EQ(plan.outcome, c.outcome);
    // A plan that is TooLarge is still complete, so its car, skins and files are checked as well.
    // The other outcomes end before there is a plan to compare. The test goes by the outcome it
    // got, so a plan that is Ready against expectation also shows its contents.
    if (plan.outcome != Outcome::Ready && plan.outcome != Outcome::TooLarge) return;
    EXPECT_EQ(plan.car + (plan.carNamedByArchive ? " (top folder)" : ""), c.plannedCar);
    EXPECT_EQ(skinsOf(plan), c.skins);
    EXPECT_EQ(filesOf(plan, c.entries), c.files);
    // Each archive entry has its planned entry, those passed over included. The text from
    // filesOf() can't show a missing one, as an entry passed over gives no line either.
    ASSERT_EQ(plan.entries.size(), c.entries.size());
}

// A lone skin at the root or in a top folder is named after the archive; a deeper one, or one of
// several, after its own folder. So Red Works v2/ in red_works.v2.zip gives red_works.v2, but
// a/b/deep/ gives deep. Of two files whose names differ only in case the first stays. Case is
// folded for ASCII letters only: an ending spelled with U+0130 is no .ini, so that file is passed
// over.
const PlanCase kWhereTheSkinsAre[] = {
    {.what = "a skin at the root is named after the archive",
     .entries = skin(L"") + std::vector{file(L"readme.txt"), file(L"textures/notes.txt"), file(L"extra/more.dds"),
                                        folder(L"textures/")},
     .archive = "red_works.zip",
     .skins = {"red_works"},
     .files = placed(L"", "red_works")},
    {.what = "so is one in a top folder, after the last dot only",
     .entries =
         std::vector{folder(L"Red Works v2/")} + skin(L"Red Works v2/") + std::vector{file(L"Red Works v2/i.txt")},
     .archive = "red_works.v2.zip",
     .skins = {"red_works.v2"},
     .files = placed(L"Red Works v2/", "red_works.v2")},
    {.what = "an archive name without an extension, or a dot only in front",
     .entries = skin(L""),
     .archive = ".red",
     .skins = {".red"},
     .files = placed(L"", ".red")},
    {.what = "each skin of a pack is named after its folder",
     .entries = skin(L"pack/red/") + std::vector{file(L"pack/readme.txt")} + skin(L"pack/blue/"),
     .skins = {"red", "blue"},
     .files = placed(L"pack/red/", "red") + placed(L"pack/blue/", "blue")},
    {.what = "so is each of two skins in top folders",
     .entries = skin(L"red/") + skin(L"blue/"),
     .skins = {"red", "blue"},
     .files = placed(L"red/", "red") + placed(L"blue/", "blue")},
    {.what = "and one skin deep down",
     .entries = skin(L"a/b/deep/"),
     .skins = {"deep"},
     .files = placed(L"a/b/deep/", "deep")},
    {.what = "two skins of one name both keep it",
     .entries = skin(L"a/red/") + skin(L"b/red/"),
     .skins = {"red", "red"},
     .files = placed(L"a/red/", "red") + placed(L"b/red/", "red")},
    {.what = "textures alone make a skin",
     .entries = {file(L"Skin/textures/a.dds")},
     .archive = "t.zip",
     .skins = {"t"},
     .files = {"Skin/textures/a.dds -> t/textures/a.dds"}},
    {.what = "a skin holds the skins below it, which are passed over",
     .entries = skin(L"") + skin(L"more/blue/") + std::vector{file(L"more/blue/textures/x.dds")},
     .skins = {"skin"},
     .files = placed(L"", "skin")},
    {.what = "in a pack too, whichever comes first",
     .entries = skin(L"pack/red/old/") + skin(L"pack/red/") + skin(L"pack/blue/"),
     .skins = {"red", "blue"},
     .files = placed(L"pack/red/", "red") + placed(L"pack/blue/", "blue")},
    {.what = "a skin's files: *.ini and screen.jpg at its top, *.dds in its textures folder",
     .entries = {file(L"red/car.ini"), file(L"red/body.dds"), file(L"red/textures/sub/a.dds"),
                 file(L"red/textures/b.dds"), file(L"red/textures/notes.ini"), file(L"red/screen.jpeg")},
     .skins = {"skin"},
     .files = {"red/car.ini -> skin/car.ini", "red/textures/b.dds -> skin/textures/b.dds"}},
    {.what = "fixed names and the textures folder in any ASCII case",
     .entries = {file(L"Car.INI"), file(L"TEXTURES/Body.DDS"), file(L"Textures/wheel.dds"), file(L"SCREEN.JPG"),
                 file(L"Textures/Body.dds"), file(L"screen.jpg"), file(L"car.\u0130ni"), file(L"\u0162extures/a.dds")},
     .archive = "caps.zip",
     .skins = {"caps"},
     .files = {"Car.INI -> caps/Car.INI", "TEXTURES/Body.DDS -> caps/textures/Body.DDS",
               "Textures/wheel.dds -> caps/textures/wheel.dds", "SCREEN.JPG -> caps/SCREEN.JPG",
               "Textures/Body.dds ! duplicate name", "screen.jpg ! duplicate name"}},
    {.what = "no skin: nothing in its place, and folders named like files",
     .entries = {file(L"readme.txt"), file(L"body.dds"), file(L"paint/body.dds"), folder(L"textures/"),
                 folder(L"red/car.ini/"), folder(L"red/textures/a.dds")},
     .outcome = Outcome::NoSkin},
    {.what = "no skin, whether a car is given or not",
     .entries = {file(L"readme.txt")},
     .car = "",
     .outcome = Outcome::NoSkin},
};

// The rows run only through this line, and a new table needs one of its own. The first argument
// tells the tables apart in the test names.
INSTANTIATE_TEST_SUITE_P(WhereTheSkinsAre, ImportPlanTable, ::testing::ValuesIn(kWhereTheSkinsAre),
                         testsupport::NamedByWhat());

// The archive names the car only if the skins share one top folder and lie below it. hatch/ and
// HATCH/ count as one folder, whereas Hatch/ and rally/ are two, so the given car is used. RALLY
// stands before rally in kCars on purpose: "rally" must find its exact match although RALLY comes
// first, and "Rally", which matches neither exactly, must get RALLY. The given car is looked up
// ignoring case too, so HATCH gives Hatch, while "../gt3" matches no folder.
const PlanCase kWhichCar[] = {
    {.what = "a top folder naming a car takes the skins, whatever car is given",
     .entries = skin(L"hatch/green/") + skin(L"HATCH/white/"),
     .plannedCar = "Hatch (top folder)",
     .skins = {"green", "white"},
     .files = placed(L"hatch/green/", "green") + placed(L"HATCH/white/", "white")},
    {.what = "its exact spelling first",
     .entries = skin(L"rally/green/"),
     .plannedCar = "rally (top folder)",
     .skins = {"green"},
     .files = placed(L"rally/green/", "green")},
    {.what = "else the first the listing gives",
     .entries = skin(L"Rally/green/"),
     .plannedCar = "RALLY (top folder)",
     .skins = {"green"},
     .files = placed(L"Rally/green/", "green")},
    {.what = "also when no car is given; one skin then keeps its folder's name",
     .entries = skin(L"gt3/blue/"),
     .car = "",
     .plannedCar = "gt3 (top folder)",
     .skins = {"blue"},
     .files = placed(L"gt3/blue/", "blue")},
    {.what = "a skin in the car-named folder itself is no car's",
     .entries = skin(L"gt3/"),
     .archive = "blue.zip",
     .car = "Hatch",
     .plannedCar = "Hatch",
     .skins = {"blue"},
     .files = placed(L"gt3/", "blue")},
    {.what = "a top folder naming no car: the car given",
     .entries = skin(L"wrap/a/") + skin(L"wrap/b/"),
     .skins = {"a", "b"},
     .files = placed(L"wrap/a/", "a") + placed(L"wrap/b/", "b")},
    {.what = "skins under two top folders: the car given",
     .entries = skin(L"Hatch/a/") + skin(L"rally/b/"),
     .skins = {"a", "b"},
     .files = placed(L"Hatch/a/", "a") + placed(L"rally/b/", "b")},
    {.what = "the car given, as the library spells it",
     .entries = skin(L""),
     .car = "HATCH",
     .plannedCar = "Hatch",
     .skins = {"skin"},
     .files = placed(L"", "skin")},
    {.what = "no car given and none named", .entries = skin(L"red/"), .car = "", .outcome = Outcome::NeedsCar},
    {.what = "a car the library lacks", .entries = skin(L""), .car = "vintage", .outcome = Outcome::NoCarFolder},
    {.what = "a car given by a path", .entries = skin(L""), .car = "../gt3", .outcome = Outcome::NoCarFolder},
};

INSTANTIATE_TEST_SUITE_P(WhichCar, ImportPlanTable, ::testing::ValuesIn(kWhichCar), testsupport::NamedByWhat());

const PlanCase kNames[] = {
    {.what = "names that point elsewhere are refused where they'd be a skin's file",
     .entries =
         skin(L"") + std::vector{file(L"../x.dds"), file(L"textures/../../y.ini"), file(L"..\\textures\\z.dds"),
                                 file(L"textures/./sub/../w.dds"), file(L"../readme.txt"), folder(L"../textures/")},
     .archive = "evil.zip",
     .skins = {"evil"},
     .files =
         placed(L"", "evil") + Lines{"../x.dds ! unsafe name", "textures/../../y.ini ! unsafe name",
                                     "..\\textures\\z.dds ! unsafe name", "textures/./sub/../w.dds ! unsafe name"}},
    {.what = "drives, empty and \".\" components are dropped",
     .entries = skin(L"") + std::vector{file(L"C:\\textures\\c.dds"), file(L"/textures/abs.dds"), file(L"C:x.ini"),
                                        file(L"textures//d.dds"), file(L"./textures/./e.dds"), file(L"d:/f.ini")},
     .archive = "evil.zip",
     .skins = {"evil"},
     .files = placed(L"", "evil") + Lines{"C:\\textures\\c.dds -> evil/textures/c.dds",
                                          "/textures/abs.dds -> evil/textures/abs.dds", "C:x.ini -> evil/x.ini",
                                          "textures//d.dds -> evil/textures/d.dds",
                                          "./textures/./e.dds -> evil/textures/e.dds", "d:/f.ini -> evil/f.ini"}},
    {.what = "control characters in file names",
     .entries = skin(L"") + std::vector{file(L"textures/\x1b]0;owned\x07.dds"), file(L"fake\nImported gt3.ini"),
                                        file(L"del\x7f.ini"), file(L"c1\x85.ini")},
     .archive = "ctrl.zip",
     .skins = {"ctrl"},
     .files = placed(L"", "ctrl") + Lines{"textures/\\x1b]0;owned\\x07.dds ! unsafe name",
                                          "fake\\x0aImported gt3.ini ! unsafe name", "del\\x7f.ini ! unsafe name",
                                          "c1\\u0085.ini ! unsafe name"}},
    {.what = "format characters and separators, beyond U+FFFF too: refused as control characters are",
     .entries = skin(L"pack/\x202e"
                     L"der/") +
                skin(L"pack/a\x2028"
                     L"b/") +
                skin(L"pack/tag\U000E0001/") + skin(L"pack/red/") +
                std::vector{file(L"pack/red/textures/a\x061c"
                                 L"b.dds"),
                            file(L"pack/red/soft\xad.ini"),
                            file(L"pack/red/\xfeff"
                                 L"bom.ini"),
                            file(L"pack/red/textures/tag\U000E0065.dds"), file(L"pack/red/j\x200d.ini"),
                            file(L"pack/red/p\x2029.ini")},
     .skins = {"pack/\\u202eder/ ! unsafe name", "pack/a\\u2028b/ ! unsafe name",
               "pack/tag\\udb40\\udc01/ ! unsafe name", "red"},
     .files = placed(L"pack/red/", "red") +
              Lines{"pack/red/textures/a\\u061cb.dds ! unsafe name", "pack/red/soft\\u00ad.ini ! unsafe name",
                    "pack/red/\\ufeffbom.ini ! unsafe name", "pack/red/textures/tag\\udb40\\udc65.dds ! unsafe name",
                    "pack/red/j\\u200d.ini ! unsafe name", "pack/red/p\\u2029.ini ! unsafe name"}},
    {.what = "a skin folder with a control character or no narrow form: refused with its files",
     .entries = skin(L"pack/red\x1b[2J/") + skin(L"pack/blue/") + skin(L"pack/gr\xD800n/"),
     .skins = {"pack/red\\x1b[2J/ ! unsafe name", "blue", "pack/gr\\ud800n/ ! name not representable"},
     .files = placed(L"pack/blue/", "blue")},
    {.what = "a file name with no narrow form",
     .entries = skin(L"") + std::vector{file(L"textures/a\xD800.dds")},
     .skins = {"skin"},
     .files = placed(L"", "skin") + Lines{"textures/a\\ud800.dds ! name not representable"}},
    {.what = "names the reader can't decode: refused where they look like a skin's file or can't be told",
     .entries = skin(L"") + std::vector{undecodable("textures/ab\\xff.dds"), undecodable("notes\\xff.txt"),
                                        undecodable("SCREEN\\xff.JPG"), nameless()},
     .skins = {"skin"},
     .files =
         placed(L"", "skin") + Lines{"textures/ab\\xff.dds ! name not representable", "? ! name not representable"}},
    {.what = "an archive named with a control character, for the skin named after it",
     .entries = skin(L""),
     .archive = "red\x1b[2J.zip",
     .skins = {"red\\x1b[2J.zip ! unsafe name"}},
    {.what = "an archive whose name without its extension is \".\"",
     .entries = skin(L"wrap/"),
     .archive = "..zip",
     .skins = {"..zip ! unsafe name"}},
    {.what = "but a pack's skins are named after their folders",
     .entries = skin(L"a/") + skin(L"b/"),
     .archive = "red\x1b.zip",
     .skins = {"a", "b"},
     .files = placed(L"a/", "a") + placed(L"b/", "b")},
};

INSTANTIATE_TEST_SUITE_P(Names, ImportPlanTable, ::testing::ValuesIn(kNames), testsupport::NamedByWhat());

// The limits are tried on both sides: 1000 bytes pass an entry limit of 1000 and 1001 don't; three
// files of 10 bytes pass an archive limit of 30 but not 29. Refused entries are left out of that
// sum, so the 5000 bytes of big.dds don't matter. A duplicate needs the same skin, the same place
// and the same name ignoring case. An encrypted car.ini doesn't hold its name, so CAR.INI after it
// is written.
const PlanCase kRefusedEntries[] = {
    {.what = "links, encryption, a declared size over the entry limit",
     .entries =
         skin(L"") + std::vector{other(L"textures/evil.dds"), encrypted(L"extra.ini"), file(L"textures/big.dds", 1001),
                                 file(L"textures/edge.dds", 1000), file(L"textures/unknown.dds", -1)},
     .skins = {"skin"},
     .files = placed(L"", "skin") + Lines{"textures/evil.dds ! not a regular file", "extra.ini ! encrypted",
                                          "textures/big.dds ! too large", "textures/edge.dds -> skin/textures/edge.dds",
                                          "textures/unknown.dds -> skin/textures/unknown.dds"},
     .limits = {1000, 1 << 20, 1 << 20}},
    {.what = "duplicates ignoring case, within one skin and one place",
     .entries = skin(L"pack/red/") + skin(L"pack/blue/") +
                std::vector{file(L"pack/red/CAR.ini"), file(L"pack/red/Textures/BODY.dds"),
                            file(L"pack/blue/textures/screen.jpg")},
     .skins = {"red", "blue"},
     .files = placed(L"pack/red/", "red") + placed(L"pack/blue/", "blue") +
              Lines{"pack/red/CAR.ini ! duplicate name", "pack/red/Textures/BODY.dds ! duplicate name"}},
    {.what = "a name refused for another reason takes no name from the next",
     .entries = {encrypted(L"car.ini"), file(L"CAR.INI")},
     .skins = {"skin"},
     .files = {"car.ini ! encrypted", "CAR.INI -> skin/CAR.INI"}},
    {.what = "a skin of refused files only is still a skin",
     .entries = {other(L"car.ini")},
     .skins = {"skin"},
     .files = {"car.ini ! not a regular file"}},
    {.what = "files to write that declare more than an archive may decode",
     .entries = skin(L""),
     .outcome = Outcome::TooLarge,
     .skins = {"skin"},
     .files = placed(L"", "skin"),
     .limits = {1000, 29, 1 << 20}},
    {.what = "refused files don't count towards it",
     .entries = skin(L"") + std::vector{encrypted(L"big.ini"), file(L"textures/big.dds", 5000)},
     .skins = {"skin"},
     .files = placed(L"", "skin") + Lines{"big.ini ! encrypted", "textures/big.dds ! too large"},
     .limits = {1000, 30, 1 << 20}},
};

INSTANTIATE_TEST_SUITE_P(RefusedEntries, ImportPlanTable, ::testing::ValuesIn(kRefusedEntries),
                         testsupport::NamedByWhat());

// How a decoded name is read: "/" and "\" separate; empty and "." components
// and a drive at the start go; ".." anywhere makes it unsafe.
TEST(EntryNamed, SplitsAsTheLayoutRulesRead) {
    // The second string is the parts joined with "|", a character none of the names contains. A
    // drive is one letter and a colon at the very start: "C:x.dds" loses it without a separator,
    // while "x/C:y" and "1:/y" keep theirs. Only a component that is exactly ".." is unsafe, so
    // "..." and "..b" stay ordinary names.
    const std::pair<std::wstring, std::string> cases[] = {
        {L"a/b\\c", "a|b|c"},   {L"C:\\x.dds", "x.dds"},
        {L"c:x.dds", "x.dds"},  {L"C:", ""},
        {L"x/C:y", "x|C:y"},    {L"1:/y", "1:|y"},
        {L"//a//./b/.", "a|b"}, {L"\\\\server\\share\\c.ini", "server|share|c.ini"},
        {L"a/../b", "unsafe"},  {L"..", "unsafe"},
        {L"...", "..."},        {L"a/..b/c..", "a|..b|c.."},
    };
    for (const auto& [name, parts] : cases) {
        const ArchiveEntry entry = core::entryNamed(name);
        std::string joined;
        for (const auto& part : entry.parts) joined += (joined.empty() ? "" : "|") + ascii(part);
        // For an unsafe name only the verdict is compared; whatever parts the entry holds then are
        // not checked.
        EXPECT_EQ(entry.name == ArchiveEntry::Name::Unsafe ? "unsafe" : joined, parts) << ascii(name);
        // The shown text is the whole name as the archive has it, drive and separators included,
        // so that a message points at the real entry: C:\x.dds is shown in full though its only
        // part is x.dds.
        EXPECT_EQ(entry.shown, ascii(name));
    }
}

}  // namespace
