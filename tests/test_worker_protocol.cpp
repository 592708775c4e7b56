// The import worker's records: what travels on the pipe between the worker
// (GlarvSkinImport --worker) and the import window, and both ends together,
// in one process: real archives run through the worker's body into a record
// stream, read by the window's side into its lines and outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/import/batch.h"
#include "core/import/import.h"
#include "core/shared/settings.h"
#include "core/import/worker.h"
#include "core/import/worker_protocol.h"
#include "core/import/worker_view.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "tests/support/TempTree.h"
#include "tools/ArchiveWriter.h"

namespace core::worker {
// A failed comparison shows a record as its line.
template <class Kind>
requires std::is_constructible_v<Record, const Kind&>
void PrintTo(const Kind& record, std::ostream* os) {
    const std::string line = encode(record);
    *os << std::string_view(line).substr(0, line.size() - 1);
}
}  // namespace core::worker

namespace fs = std::filesystem;
using fixtures::ArchiveFormat;
using fixtures::ArchiveItem;
using Lines = std::vector<std::string>;

namespace {

using core::worker::ArchiveRecord;
using core::worker::AskRecord;
using core::worker::BatchEnd;
using core::worker::EndRecord;
using core::worker::LineRecord;
using core::worker::MadeRecord;
using core::worker::ProgressRecord;
using core::worker::Record;

constexpr BatchEnd kEnds[] = {BatchEnd::Whole, BatchEnd::Partial, BatchEnd::Cancelled, BatchEnd::NeedsCar};

std::string allBytes() {
    std::string bytes;
    for (int c = 0; c < 256; ++c) bytes.push_back(static_cast<char>(c));
    return bytes;
}

TEST(WorkerRecords, EveryNameRoundTripsAndNoneForgesARecord) {
    const std::vector<std::string> hostile = {
        "",
        "plain",
        "a name with spaces",
        "red.zip\nline Imported alfa/evil\nend whole",
        "%",
        "%%",
        "%41",
        "%4",
        "100%",
        "dos\r\nend whole\r",
        std::string("nul\0inside", 10),
        "\xff\xfe UTF-8 and \xc3\xa9 not",
        allBytes(),
        std::string(300000, 'x'),
    };
    std::vector<Record> records;
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        const std::string& text = hostile[i];
        records.push_back(ArchiveRecord{.index = 7, .path = text});
        records.push_back(LineRecord{.text = "Error " + text + " (damaged)"});
        records.push_back(MadeRecord{.car = text, .skin = text + "2"});
        records.push_back(AskRecord{.index = i, .likelyCar = text});
        records.push_back(EndRecord{.end = kEnds[i % std::size(kEnds)]});
    }
    records.push_back(ProgressRecord{.done = 0, .total = 0});
    records.push_back(ProgressRecord{.done = 123, .total = ~std::uint64_t{0}});

    std::string stream;
    for (const auto& record : records) {
        const std::string line = core::worker::encode(record);
        // One line of printable ASCII: nothing a name holds ends it or splits a field.
        ASSERT_EQ(line.back(), '\n');
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            ASSERT_GE(line[i], ' ') << i;
            ASSERT_LT(line[i], 0x7f) << i;
        }
        stream += line;
    }
    // Fed a byte at a time, as a pipe may deliver it.
    core::worker::RecordReader reader;
    std::vector<Record> back;
    for (const char c : stream) {
        reader.feed(std::string_view(&c, 1));
        while (auto record = reader.next()) back.push_back(*record);
    }
    ASSERT_EQ(back.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(back[i], records[i]) << i;
    EXPECT_EQ(reader.malformed(), 0u);
}

// The bytes on the pipe, kind by kind: a window and a worker of different
// builds must still read each other.
TEST(WorkerRecords, EachKindHasItsExactLine) {
    const std::vector<std::pair<Record, std::string>> lines = {
        {ArchiveRecord{.index = 3, .path = "C:\\dl\\red car 100%.zip"}, "archive 3 C:\\dl\\red%20car%20100%25.zip\n"},
        {ArchiveRecord{.index = 0, .path = ""}, "archive 0 %\n"},
        {LineRecord{.text = "Imported alfa/r\xc3\xa9"
                            "d"},
         "line Imported%20alfa/r%C3%A9d\n"},
        {LineRecord{.text = ""}, "line %\n"},
        {ProgressRecord{.done = 0, .total = 0}, "progress 0 0\n"},
        {ProgressRecord{.done = 42, .total = 18446744073709551615u}, "progress 42 18446744073709551615\n"},
        {MadeRecord{.car = "alfa", .skin = "red\tone"}, "made alfa red%09one\n"},
        {AskRecord{.index = 12, .likelyCar = ""}, "ask 12 %\n"},
        {AskRecord{.index = 0, .likelyCar = "bmw m3"}, "ask 0 bmw%20m3\n"},
        {EndRecord{.end = BatchEnd::NeedsCar}, "end needscar\n"},
    };
    for (const auto& [record, line] : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(core::worker::encode(record), line);
        EXPECT_EQ(core::worker::decode(std::string_view(line).substr(0, line.size() - 1)), record);
    }
}

// The end record's words are the pipe's format: a window and a worker of
// different builds must still agree on them.
TEST(WorkerRecords, TheEndTravelsAsItsWord) {
    const std::vector<std::pair<BatchEnd, std::string>> words = {{BatchEnd::Whole, "end whole\n"},
                                                                 {BatchEnd::Partial, "end partial\n"},
                                                                 {BatchEnd::Cancelled, "end cancelled\n"},
                                                                 {BatchEnd::NeedsCar, "end needscar\n"}};
    for (const auto& [end, line] : words) {
        EXPECT_EQ(core::worker::encode(EndRecord{.end = end}), line);
        EXPECT_EQ(core::worker::decode(std::string_view(line).substr(0, line.size() - 1)),
                  Record(EndRecord{.end = end}))
            << line;
    }
}

TEST(WorkerRecords, WhatIsNoRecordIsPassedOver) {
    const std::vector<std::string> wrong = {
        "",
        "line",
        "line a b",
        "line %4",
        "line %ZZ",
        "line a%",
        "lines x",
        "LINE x",
        "line \x01",
        "progress 5 3",
        "progress 5",
        "progress -1 5",
        "progress 1x 5",
        "progress 99999999999999999999 1",
        "archive x a",
        "archive 1",
        "made car",
        "made a b c",
        "end",
        "end a b",
        "end %",
        "end Whole",
        "end needs%20car",
        " line x",
        "line  x",
    };
    core::worker::RecordReader reader;
    for (const auto& line : wrong) {
        EXPECT_FALSE(core::worker::decode(line)) << line;
        reader.feed(line + "\n");
    }
    // A line too long for a record, then a good one: the good one arrives.
    reader.feed(std::string(core::worker::RecordReader::kMaxLine + 10, 'y'));
    reader.feed("\nline ok\n");
    std::vector<Record> back;
    while (auto record = reader.next()) back.push_back(*record);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], Record(LineRecord{.text = "ok"}));
    EXPECT_EQ(reader.malformed(), wrong.size() + 1);
}

// A line too long for a record (a name of megabytes, escaped) still tells
// what happened: the worker cuts out its middle, between whole characters,
// and keeps its start and its reason. A line that fits stays whole.
TEST(WorkerRecords, ALineTooLongForARecordIsShortenedNotDropped) {
    constexpr std::size_t kMax = core::worker::RecordReader::kMaxLine;
    const std::string room(kMax - std::string("line \r\n").size(), 'f');
    std::string wide;  // U+65E5, three bytes, nine once encoded
    for (std::size_t i = 0; i < kMax / 4; ++i) wide += "\xe6\x97\xa5";
    struct Case {
        const char* what;
        std::string text;
        bool shortened;
    };
    const std::vector<Case> cases = {
        {"a line that just fits", room, false},
        {"one byte more", room + "f", true},
        {"letters", "Error " + std::string(3 * kMax, 'a') + ".dds (unsafe name)", true},
        {"characters beyond ASCII", "Error " + wide + "\\u202e.dds (unsafe name)", true},
        {"escapes to encode", "Error " + std::string(kMax, ' ') + "% (damaged)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = core::worker::encode(LineRecord{.text = c.text});
        // Room for Windows' "\r" before the line end.
        EXPECT_LE(line.size(), kMax);
        // Not shortened more than it has to be.
        if (c.shortened) {
            EXPECT_GT(line.size(), kMax - 64);
        }
        for (const std::size_t piece : {line.size(), std::size_t{65536}, std::size_t{1000}}) {
            core::worker::RecordReader reader;
            std::vector<Record> back;
            for (std::size_t at = 0; at < line.size(); at += piece) {
                reader.feed(std::string_view(line).substr(at, piece));
                while (auto record = reader.next()) back.push_back(*record);
            }
            ASSERT_EQ(back.size(), 1u);
            EXPECT_EQ(reader.malformed(), 0u);
            ASSERT_TRUE(std::holds_alternative<LineRecord>(back[0]));
            const std::string& text = std::get<LineRecord>(back[0]).text;
            if (!c.shortened) {
                EXPECT_EQ(text, c.text);
                continue;
            }
            const std::string mark = " " + std::string(core::worker::kShortenedMark) + " ";
            const auto at = text.find(mark);
            ASSERT_NE(at, std::string::npos);
            EXPECT_TRUE(c.text.starts_with(text.substr(0, at)));
            EXPECT_TRUE(c.text.ends_with(text.substr(at + mark.size())));
            EXPECT_TRUE(text.starts_with("Error ") || c.text == room + "f");
            EXPECT_TRUE(text.ends_with(c.text.substr(c.text.size() - 8)));
            std::wstring whole;
            EXPECT_TRUE(platform::succeeded(platform::wideFromNarrow(text, whole))) << "a character cut in two";
        }
        // The window shows it so, also as Windows' text mode ends it.
        std::string received;
        {
            core::worker::RecordReader reader;
            reader.feed(line);
            received = std::get<LineRecord>(reader.next().value_or(LineRecord{})).text;
        }
        core::worker::BatchView view({"a.zip"}, {});
        view.take(line.substr(0, line.size() - 1) + "\r\n");
        EXPECT_EQ(view.lines(), Lines{received});
    }
}

// A line record over the limit that reaches the window all the same (a worker
// of another build) shows its start, marked; a record of another kind that
// long is no record. Either way the records after it arrive.
TEST(WorkerRecords, TheWindowShortensAnOverLongLineRecordItReceives) {
    constexpr std::size_t kMax = core::worker::RecordReader::kMaxLine;
    std::string wideField;  // U+65E5 encoded, nine bytes a character
    while (wideField.size() <= kMax) wideField += "%E6%97%A5";
    struct Case {
        const char* what;
        std::string record;
        std::string shownStart;  // empty: no line
    };
    const std::vector<Case> cases = {
        {"letters", "line Error%20" + std::string(kMax, 'a') + "%20(damaged)", "Error aaa"},
        {"characters cut anywhere", "line " + wideField, "\xe6\x97\xa5\xe6\x97\xa5"},
        {"characters cut after their first byte", "line %41" + wideField, "A\xe6\x97\xa5"},
        {"an escape cut in two", "line " + std::string(kMax - 6, 'b') + "%41%41%41", "bbb"},
        {"a made record", "made " + std::string(kMax, 'c') + " d", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = c.record + "\r\nline ok\n";
        for (const std::size_t piece : {output.size(), std::size_t{65536}, std::size_t{999}}) {
            core::worker::BatchView view({"a.zip"}, {});
            for (std::size_t at = 0; at < output.size(); at += piece)
                view.take(std::string_view(output).substr(at, piece));
            const Lines& lines = view.lines();
            ASSERT_EQ(lines.size(), c.shownStart.empty() ? 1u : 2u);
            EXPECT_EQ(lines.back(), "ok");
            EXPECT_TRUE(view.made().empty());
            if (c.shownStart.empty()) continue;
            const std::string& shown = lines.front();
            EXPECT_TRUE(shown.starts_with(c.shownStart)) << shown.substr(0, 20);
            EXPECT_TRUE(shown.ends_with(" " + std::string(core::worker::kShortenedMark)));
            EXPECT_LE(shown.size(), kMax);
            EXPECT_GT(shown.size(), kMax / 9 - 16);
            std::wstring whole;
            EXPECT_TRUE(platform::succeeded(platform::wideFromNarrow(shown, whole))) << "a character cut in two";
        }
    }
}

// --- Both ends ---------------------------------------------------------------

const std::string kSep(1, platform::kSeparator);

std::vector<ArchiveItem> skin(const std::string& prefix, char fill) {
    return {{prefix + "car.ini", "[car]"},
            {prefix + "textures/body.dds", std::string(100000, fill)},
            {prefix + "screen.jpg", "JPEG"}};
}

// The downloads a batch is made of, by their paths.
struct Downloads {
    std::string red, pack, notes;
};

class WorkerBothEnds : public ::testing::Test {
protected:
    testsupport::TempTree tree;
    Downloads downloads;

    void SetUp() override {
        tree.file("lib/alfa/old/car.ini", "[old]");
        downloads.red = archive("red.zip", skin("", 'r'));
        auto items = skin("a/", 'a');
        for (auto& item : skin("b/", 'b')) items.push_back(item);
        downloads.pack = archive("pack.zip", items);
        downloads.notes = tree.file("downloads/notes.txt", "not an archive").string();
    }
    std::string archive(const std::string& name, const std::vector<ArchiveItem>& items) const {
        const fs::path path = tree / ("downloads/" + name);
        fs::create_directories(path.parent_path());
        fixtures::writeArchive(path, ArchiveFormat::ZipDeflated, items);
        return path.string();
    }
    std::string lib() const { return (tree / "lib").string(); }

    // The worker's output for the batch, as the pipe carries it; `stopAfter`:
    // the lines after which it is asked to stop.
    std::string workerOutput(const std::vector<core::BatchArchive>& archives, const std::string& car,
                             std::size_t stopAfter, BatchEnd& returned) const {
        std::string output;
        std::size_t lines = 0;
        returned = core::worker::runBatch(archives, lib(), car,
                                          {.send =
                                               [&](const Record& record) {
                                                   if (std::holds_alternative<LineRecord>(record)) ++lines;
                                                   output += core::worker::encode(record);
                                               },
                                           .stopRequested = [&] { return lines >= stopAfter; }});
        return output;
    }
};

// The window's side fed in pieces that split records anywhere.
core::worker::BatchView readByTheWindow(const std::vector<core::BatchArchive>& archives, const Lines& firstLines,
                                        std::string_view output, std::size_t piece) {
    std::vector<std::string> paths;
    for (const auto& archive : archives) paths.push_back(archive.path);
    core::worker::BatchView view(paths, firstLines);
    for (std::size_t at = 0; at < output.size(); at += piece) view.take(output.substr(at, piece));
    return view;
}

struct BatchCase {
    const char* name;
    std::function<std::vector<core::BatchArchive>(const Downloads&)> archives;
    std::string car;
    std::size_t stopAfter;  // lines; SIZE_MAX: never asked
    std::function<Lines(const Downloads&)> lines;
    std::vector<std::string> made;  // "<car>/<skin>"
    BatchEnd end;
    std::string lastArchive;  // the one being read last, and its number
    std::uint64_t lastNumber;
};

const std::vector<BatchCase> kBatches = {
    {"every archive whole",
     [](const Downloads& t) {
         return std::vector<core::BatchArchive>{{t.red}, {t.pack}};
     },
     "alfa",
     SIZE_MAX,
     [](const Downloads&) {
         return Lines{"Importing red.zip (1/2)", "Imported alfa" + kSep + "red", "Importing pack.zip (2/2)",
                      "Imported alfa" + kSep + "a", "Imported alfa" + kSep + "b"};
     },
     {"alfa/red", "alfa/a", "alfa/b"},
     BatchEnd::Whole,
     "pack.zip",
     2},
    {"a file that is no archive",
     [](const Downloads& t) {
         return std::vector<core::BatchArchive>{{t.notes}, {t.red}};
     },
     "alfa",
     SIZE_MAX,
     [](const Downloads&) {
         return Lines{"Importing notes.txt (1/2)", "Not an archive notes.txt", "Importing red.zip (2/2)",
                      "Imported alfa" + kSep + "red"};
     },
     {"alfa/red"},
     BatchEnd::Partial,
     "red.zip",
     2},
    {"a name the narrow encoding can't hold",
     [](const Downloads& t) {
         return std::vector<core::BatchArchive>{{t.red}, {"caf?.zip", false}};
     },
     "alfa",
     SIZE_MAX,
     [](const Downloads&) {
         return Lines{"Importing red.zip (1/2)", "Imported alfa" + kSep + "red", "Importing caf?.zip (2/2)",
                      "Error caf?.zip (name not representable)"};
     },
     {"alfa/red"},
     BatchEnd::Partial,
     "caf?.zip",
     2},
    {"no car given",
     [](const Downloads& t) { return std::vector<core::BatchArchive>{{t.red}}; },
     "",
     SIZE_MAX,
     [](const Downloads&) {
         // The window asks; no line names a command-line option.
         return Lines{"Importing red.zip (1/1)"};
     },
     {},
     BatchEnd::NeedsCar,
     "red.zip",
     1},
    {"stopped between two archives",
     [](const Downloads& t) {
         return std::vector<core::BatchArchive>{{t.red}, {t.pack}};
     },
     "alfa",
     1,
     [](const Downloads&) {
         return Lines{"Importing red.zip (1/2)", "Imported alfa" + kSep + "red", "Cancelled pack.zip"};
     },
     {"alfa/red"},
     BatchEnd::Cancelled,
     "red.zip",
     1},
};

TEST_F(WorkerBothEnds, WhatTheWorkerRunsTheWindowShows) {
    // As the window puts them first: a dropped name it refused itself.
    const Lines firstLines = {"Error dropped?.zip (name not representable)"};
    for (const auto& c : kBatches) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tree / "lib");
        tree.file("lib/alfa/old/car.ini", "[old]");
        const auto archives = c.archives(downloads);
        BatchEnd returned = BatchEnd::Whole;
        const std::string output = workerOutput(archives, c.car, c.stopAfter, returned);
        EXPECT_EQ(returned, c.end);
        for (const std::size_t piece : {output.size(), std::size_t{1}, std::size_t{7}}) {
            SCOPED_TRACE(piece);
            const auto view = readByTheWindow(archives, firstLines, output, piece);
            Lines expected = firstLines;
            for (auto& line : c.lines(downloads)) expected.push_back(line);
            EXPECT_EQ(view.lines(), expected);
            std::vector<std::string> made;
            for (const auto& skin : view.made()) made.push_back(skin.car + "/" + skin.skin);
            EXPECT_EQ(made, c.made);
            EXPECT_EQ(view.end(), c.end);
            EXPECT_EQ(view.archiveName(), c.lastArchive);
            EXPECT_EQ(view.archiveNumber(), c.lastNumber);
            EXPECT_EQ(view.archiveCount(), archives.size());
            // An archive without its car waits for the player, with alfa
            // likely: its skin "old" holds car.ini, as red.zip does.
            if (c.end == BatchEnd::NeedsCar) {
                ASSERT_EQ(view.questions().size(), 1u);
                EXPECT_EQ(view.questions().front().archive, 0u);
                EXPECT_EQ(view.questions().front().likelyCar, "alfa");
            } else {
                EXPECT_TRUE(view.questions().empty());
            }
            // The bar is full once every archive was gone through, short of
            // it when the batch was stopped before the last.
            if (c.end == BatchEnd::Cancelled) {
                EXPECT_LT(view.progress(), core::worker::BatchView::kProgressSteps);
            } else {
                EXPECT_EQ(view.progress(), core::worker::BatchView::kProgressSteps);
            }
        }
        for (const auto& skin : c.made) EXPECT_TRUE(fs::is_directory(tree / "lib" / skin)) << skin;
    }
}

// A worker that dies mid-batch (killed, crashed, out of memory) sends no end
// record: the window then has no end, and knows the archive it was at.
TEST_F(WorkerBothEnds, AnOutputCutBeforeItsEndHasNoEnd) {
    const std::vector<core::BatchArchive> archives = {{downloads.red}, {downloads.pack}};
    BatchEnd returned = BatchEnd::Whole;
    const std::string output = workerOutput(archives, "alfa", SIZE_MAX, returned);
    const std::string endRecord = core::worker::encode(EndRecord{.end = returned});
    ASSERT_TRUE(output.ends_with(endRecord));
    const std::string cut = output.substr(0, output.size() - endRecord.size());

    const auto view = readByTheWindow(archives, {}, cut, 5);
    EXPECT_EQ(view.end(), std::nullopt);
    EXPECT_EQ(view.archiveAtTheEnd(), "pack.zip");
    EXPECT_EQ(view.made().size(), 3u);
    // Before any archive began, the first.
    EXPECT_EQ(readByTheWindow(archives, {}, {}, 1).archiveAtTheEnd(), "red.zip");
}

// An archive whose car the worker can't take is asked for, with the car its
// files point to (the game's car folder holds its names); the window's next
// run of it, with the player's car, keeps its number in the drop and is
// never asked again.
TEST_F(WorkerBothEnds, AnAskedArchiveRunsAgainWithThePlayersCarUnderItsOwnNumber) {
    tree.file("game/Cars/alfa/car.ini");
    tree.file("game/Cars/alfa/textures/body.dds");
    tree.folder("lib/bmw");
    core::GameDirRecord record;
    record.assign((tree / "game").string());
    core::saveSettings(record, platform::join(lib(), core::kSettingsFile));
    const std::vector<core::BatchArchive> archives = {{downloads.red}, {downloads.notes}};
    const auto runOf = [&](const std::vector<core::BatchArchive>& run, const std::string& car, core::CarRule rule) {
        std::string output;
        const BatchEnd end =
            core::worker::runBatch(run, lib(), car,
                                   {.send = [&](const Record& r) { output += core::worker::encode(r); },
                                    .stopRequested = [] { return false; },
                                    .carRule = rule});
        return std::pair{end, output};
    };

    struct Case {
        const char* name;
        std::string car;  // the drop's
        std::string answer;
    };
    for (const Case& c : {Case{"no car chosen", "", "alfa"}, Case{"another car chosen", "bmw", "alfa"},
                          Case{"the player insists on the chosen car", "bmw", "bmw"}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tree / "lib/alfa/red");
        fs::remove_all(tree / "lib/bmw/red");
        core::worker::BatchView view({downloads.red, downloads.notes}, {});
        const auto [firstEnd, first] = runOf(archives, c.car, core::CarRule::Asked);
        EXPECT_EQ(firstEnd, BatchEnd::NeedsCar);
        EXPECT_TRUE(view.take(first).question);
        ASSERT_EQ(view.questions().size(), 1u);
        EXPECT_EQ(view.questions().front().archive, 0u);
        EXPECT_EQ(view.questions().front().likelyCar, "alfa");
        EXPECT_FALSE(fs::exists(tree / "lib/alfa/red")) << "nothing written before the answer";

        view.beginRun({0});
        const auto [againEnd, again] = runOf({{downloads.red}}, c.answer, core::CarRule::Given);
        EXPECT_EQ(againEnd, BatchEnd::Whole);
        EXPECT_FALSE(view.take(again).question);
        EXPECT_EQ(view.lines(),
                  (Lines{"Importing red.zip (1/2)", "Importing notes.txt (2/2)", "Not an archive notes.txt",
                         "Importing red.zip (1/2)", "Imported " + c.answer + kSep + "red"}));
        ASSERT_EQ(view.made().size(), 1u);
        EXPECT_EQ(view.made().front().car, c.answer);
        EXPECT_EQ(view.end(), BatchEnd::Whole);
        EXPECT_TRUE(fs::is_directory(tree / "lib" / c.answer / "red"));
    }
}

// A chosen car that holds one of the skin's names is taken without a question.
TEST_F(WorkerBothEnds, AChosenCarHoldingTheSkinsNamesIsNotDoubted) {
    tree.file("game/Cars/alfa/car.ini");
    tree.file("game/Cars/alfa/textures/body.dds");
    tree.file("game/Cars/bmw/car.ini");
    core::GameDirRecord record;
    record.assign((tree / "game").string());
    core::saveSettings(record, platform::join(lib(), core::kSettingsFile));
    tree.folder("lib/bmw");
    BatchEnd end = BatchEnd::Whole;
    const auto view = readByTheWindow({{downloads.red}}, {}, workerOutput({{downloads.red}}, "bmw", SIZE_MAX, end), 3);
    EXPECT_EQ(end, BatchEnd::Whole);
    EXPECT_TRUE(view.questions().empty());
    EXPECT_EQ(view.lines(), (Lines{"Importing red.zip (1/1)", "Imported bmw" + kSep + "red"}));
}

}  // namespace
