// What the import worker (GlarvSkinImport --worker) tells the main window on
// its standard output: one record a line, "<tag> <field> ...". Text fields
// are percent-encoded (every byte outside '!'..'~', and '%' itself, as %XX),
// so no name from an archive or the disk can hold a space or a line end and
// forge a field or a record.
//   archive <index> <path>     the archive begun, counted from 0 (the window
//                              words its "Importing" line)
//   line <text>                a line, as the terminal prints it; one too long
//                              for a record is shortened (kShortenedMark)
//   progress <done> <total>    bytes of all the archive files
//   made <car> <skin>          a skin renamed into place
//   ask <index> <car>          the archive needs the player to choose its car;
//                              <car>: the likely one, empty when none clearly leads
//   end <word>                 the batch's end, before the worker exits (BatchEnd)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace core::worker {

// How a batch ended. Partial: some archive wasn't imported whole; NeedsCar: some
// archive needed a car and none was given, or was asked for (which also makes
// it partial).
enum class BatchEnd { Whole, Partial, Cancelled, NeedsCar };

// The word an end record carries for `end`, and back (none for a word that is no end).
std::string_view wireWord(BatchEnd end);
std::optional<BatchEnd> batchEndFromWire(std::string_view word);

// One struct a kind, its fields in the order the line carries them.
struct ArchiveRecord {
    std::uint64_t index = 0;  // in the batch, counted from 0
    std::string path;
    bool operator==(const ArchiveRecord&) const = default;
};
struct LineRecord {
    std::string text;
    bool operator==(const LineRecord&) const = default;
};
struct ProgressRecord {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    bool operator==(const ProgressRecord&) const = default;
};
struct MadeRecord {
    std::string car;
    std::string skin;
    bool operator==(const MadeRecord&) const = default;
};
struct AskRecord {
    std::uint64_t index = 0;  // in the batch, counted from 0
    std::string likelyCar;    // empty when none clearly leads
    bool operator==(const AskRecord&) const = default;
};
struct EndRecord {
    BatchEnd end = BatchEnd::Whole;
    bool operator==(const EndRecord&) const = default;
};

using Record = std::variant<ArchiveRecord, LineRecord, ProgressRecord, MadeRecord, AskRecord, EndRecord>;

// For std::visit over a record: one handler a kind.
template <class... Handlers>
struct EachKind : Handlers... {
    using Handlers::operator()...;
};
// Clang 14 deduces no aggregate's template arguments by itself.
template <class... Handlers>
EachKind(Handlers...) -> EachKind<Handlers...>;

// Marks where a line too long for a record was shortened: the worker cuts
// out its middle (its end tells why it is there), the window's side cuts off
// the end of an over-long line record that reaches it all the same.
constexpr std::string_view kShortenedMark = "[shortened]";

std::string encodeField(std::string_view text);
std::optional<std::string> decodeField(std::string_view field);

// The record as one line, with its line end; a line record no longer than
// RecordReader::kMaxLine (its text shortened when it would be).
std::string encode(const Record& record);
// One line without its line end; none when it is no well-formed record.
std::optional<Record> decode(std::string_view line);

// Splits what arrives from the pipe, in pieces of any size, into records.
class RecordReader {
public:
    // A line longer than this is no record of ours: names are far shorter.
    static constexpr std::size_t kMaxLine = 1u << 20;

    void feed(std::string_view bytes) { pending_.append(bytes); }
    // The next whole record; none until a whole line has arrived. Lines that
    // are no record are passed over and counted. A line record over kMaxLine
    // keeps its first kMaxLine bytes, marked as shortened; any other record
    // that long is no record.
    std::optional<Record> next();
    std::size_t malformed() const { return malformed_; }

private:
    // The record an over-long line gives, from its head; none (and counted) when it is no line record.
    std::optional<Record> overLong(std::string_view head);

    std::string pending_;
    std::size_t start_ = 0;
    std::size_t searched_ = 0;            // bytes of pending_ known to hold no line end
    bool skipping_ = false;               // inside an over-long line
    std::optional<Record> overLongLine_;  // what the over-long line gives once it ends
    std::size_t malformed_ = 0;
};

}  // namespace core::worker
