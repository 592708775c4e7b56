/*
 * Turns records into lines of text and back. A line is a tag and its fields, parted by single
 * spaces; text fields are percent-escaped, so neither a space nor a line end inside one can be
 * taken for a separator. The reader gathers input in a buffer, cuts it at line ends and decodes
 * one record per call, counting the lines it can't use. Line texts too long for the reader's limit
 * are shortened on both sides: by the encoder in the middle, by the reader at the end.
 */
#include "core/import/worker_protocol.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace core::worker {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Takes small letters too, though encodeField writes capitals; -1 marks anything that isn't a hex
// digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The whole field must be decimal digits: "12x", "-1", an empty field and a value past 64 bits all
// give nothing.
std::optional<std::uint64_t> number(std::string_view field) {
    std::uint64_t value = 0;
    const auto [end, err] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || err != std::errc{} || end != field.data() + field.size()) return std::nullopt;
    return value;
}

// One field more than there are spaces, so two spaces in a row give an empty field and an empty
// line gives a single one: decode can read fields[0] unchecked. The views point into `line` and
// last no longer than it does.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const auto space = line.find(' ', start);
        fields.push_back(line.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
        if (space == std::string_view::npos) return fields;
        start = space + 1;
    }
}

struct EndWord {
    BatchEnd end;
    std::string_view word;
};
constexpr EndWord kEndWords[] = {{BatchEnd::Whole, "whole"},
                                 {BatchEnd::Partial, "partial"},
                                 {BatchEnd::Cancelled, "cancelled"},
                                 {BatchEnd::NeedsCar, "needscar"}};

// Must agree with encodeField on which bytes are escaped, or fitted would cut to the wrong length.
std::size_t encodedSize(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > ' ' && byte < 0x7f && c != '%' ? 1 : 3;
}

std::size_t encodedSize(std::string_view text) {
    std::size_t size = 0;
    for (const char c : text) size += encodedSize(c);
    return size;
}

// At least 1 for text that isn't empty, so the loops that step by it always move on, and never
// past the end.
std::size_t characterSize(std::string_view text) {
    return std::min(text.size(), std::max<std::size_t>(1, platform::firstCharacterSize(text)));
}

// `text` with its middle cut out, between whole characters, so that it
// encodes in at most `limit` bytes.
std::string fitted(std::string_view text, std::size_t limit) {
    const std::size_t total = encodedSize(text);
    if (total <= limit) return std::string(text);
    const std::string mark = " " + std::string(kShortenedMark) + " ";
    // `limit` must be no less than the mark's own encoded size, as the subtraction is unsigned.
    // The mark's two spaces count three bytes each.
    const std::size_t half = (limit - encodedSize(mark)) / 2;
    // One pass over the characters (a long line is megabytes): the head ends
    // at the last character that fits half the room, the tail begins at the
    // first from which the rest does.
    std::size_t headEnd = 0, tailStart = text.size();
    // `before` is the encoded size of what lies ahead of `at`, so `total - before` is that of the
    // rest. With half = 3 and twelve plain letters "abcdefghijkl", the head ends after "abc" and
    // the tail starts where before = 9, at "jkl". The two can't overlap, since the text is longer
    // than both halves together.
    std::size_t at = 0, before = 0;
    bool headDone = false;
    while (at < text.size()) {
        const std::size_t size = characterSize(text.substr(at));
        const std::size_t cost = encodedSize(text.substr(at, size));
        if (!headDone && before + cost <= half) headEnd = at + size;
        else headDone = true;
        if (total - before <= half) {
            tailStart = at;
            break;
        }
        at += size;
        before += cost;
    }
    return std::string(text.substr(0, headEnd)) + mark + std::string(text.substr(tailStart));
}

// How much of `text` is whole characters, where a character may have been cut
// at its end: what a longest character could still be cut from is left out.
std::size_t wholeCharacters(std::string_view text) {
    constexpr std::size_t kLongestCharacter = 4;
    // Ten plain letters keep their first six; a text of four bytes or fewer keeps none.
    const std::size_t room = text.size() > kLongestCharacter ? text.size() - kLongestCharacter : 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t next = at + characterSize(text.substr(at));
        if (next > room) break;
        at = next;
    }
    return at;
}

// Ends with the space, so that its size is all a line record holds besides its field.
constexpr std::string_view kLineTag = "line ";

}  // namespace

// A value not in the table gives an empty word, which the reading side refuses as it matches no
// entry.
std::string_view wireWord(BatchEnd end) {
    for (const auto& known : kEndWords)
        if (known.end == end) return known.word;
    return {};
}

std::optional<BatchEnd> batchEndFromWire(std::string_view word) {
    for (const auto& known : kEndWords)
        if (known.word == word) return known.end;
    return std::nullopt;
}

// "a b%" becomes "a%20b%25". It works on bytes, so a character of several bytes becomes several
// escapes. The cast to unsigned keeps the index into kHex within 0 to 15 for bytes above 0x7f.
std::string encodeField(std::string_view text) {
    std::string field;
    field.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > ' ' && byte < 0x7f && c != '%') {
            field.push_back(c);
        } else {
            field.push_back('%');
            field.push_back(kHex[byte >> 4]);
            field.push_back(kHex[byte & 15]);
        }
    }
    // An empty field would vanish between two spaces.
    return field.empty() ? "%" : field;
}

// Strict: a raw byte that encodeField would have escaped, a broken escape or an empty field gives
// nothing. A lone "%" is the empty text and must be tested first, as the loop would refuse it as a
// cut escape.
std::optional<std::string> decodeField(std::string_view field) {
    if (field == "%") return std::string();
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '%') {
            // Both digits must be there: in "%2" i + 2 equals the size, so it is refused.
            if (i + 2 >= field.size()) return std::nullopt;
            const int high = hexValue(field[i + 1]), low = hexValue(field[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            text.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (byte > ' ' && byte < 0x7f) {
            text.push_back(c);
        } else {
            return std::nullopt;
        }
    }
    if (field.empty()) return std::nullopt;
    return text;
}

std::string encode(const Record& record) {
    // Only a line's text is shortened to fit the reader's limit; the other kinds go out at full
    // length.
    const std::string line = std::visit(
        EachKind{
            [](const ArchiveRecord& r) { return "archive " + std::to_string(r.index) + " " + encodeField(r.path); },
            [](const LineRecord& r) {
                // Room for the tag and a line end of "\r\n" (Windows' text mode).
                return std::string(kLineTag) +
                       encodeField(fitted(r.text, RecordReader::kMaxLine - kLineTag.size() - 2));
            },
            [](const ProgressRecord& r) {
                return "progress " + std::to_string(r.done) + " " + std::to_string(r.total);
            },
            [](const MadeRecord& r) { return "made " + encodeField(r.car) + " " + encodeField(r.skin); },
            [](const AskRecord& r) { return "ask " + std::to_string(r.index) + " " + encodeField(r.likelyCar); },
            [](const EndRecord& r) { return "end " + encodeField(wireWord(r.end)); },
        },
        record);
    return line + "\n";
}

// A tag counts only with its exact number of fields, and one bad field refuses the whole line. The
// record owns copies of its texts, so it may outlive `line`.
std::optional<Record> decode(std::string_view line) {
    const auto fields = fieldsOf(line);
    const std::string_view tag = fields[0];
    if (tag == "archive" && fields.size() == 3) {
        const auto index = number(fields[1]);
        auto path = decodeField(fields[2]);
        if (!index || !path) return std::nullopt;
        return ArchiveRecord{.index = *index, .path = std::move(*path)};
    }
    if (tag == "line" && fields.size() == 2) {
        auto text = decodeField(fields[1]);
        if (!text) return std::nullopt;
        return LineRecord{.text = std::move(*text)};
    }
    if (tag == "progress" && fields.size() == 3) {
        const auto done = number(fields[1]), total = number(fields[2]);
        // Whoever gets a progress record can rely on done being no greater than total.
        if (!done || !total || *done > *total) return std::nullopt;
        return ProgressRecord{.done = *done, .total = *total};
    }
    if (tag == "made" && fields.size() == 3) {
        auto car = decodeField(fields[1]), skin = decodeField(fields[2]);
        if (!car || !skin) return std::nullopt;
        return MadeRecord{.car = std::move(*car), .skin = std::move(*skin)};
    }
    if (tag == "ask" && fields.size() == 3) {
        const auto index = number(fields[1]);
        auto car = decodeField(fields[2]);
        if (!index || !car) return std::nullopt;
        return AskRecord{.index = *index, .likelyCar = std::move(*car)};
    }
    if (tag == "end" && fields.size() == 2) {
        const auto word = decodeField(fields[1]);
        const auto end = word ? batchEndFromWire(*word) : std::nullopt;
        if (!end) return std::nullopt;
        return EndRecord{.end = *end};
    }
    return std::nullopt;
}

// `head` is the first kMaxLine bytes of the line. Only a line record is still of use when cut; any
// other kind, or a text that doesn't decode, is counted as malformed here, so callers must not
// count it again.
std::optional<Record> RecordReader::overLong(std::string_view head) {
    if (head.starts_with(kLineTag)) {
        // The cut may fall inside an escape: "ab%" loses one byte and "ab%C" two, while "ab%C3" is
        // complete and stays.
        std::string_view field = head.substr(kLineTag.size());
        // An escape cut short at the end.
        if (field.ends_with('%')) field.remove_suffix(1);
        else if (field.size() >= 2 && field[field.size() - 2] == '%') field.remove_suffix(2);
        if (auto text = field.empty() ? std::nullopt : decodeField(field)) {
            // The mark within the limit too.
            const std::size_t room = kMaxLine - kShortenedMark.size() - 1;
            // The limit applies to the decoded bytes here. The end of the text may hold part of a
            // character, so it is cut back to whole ones before the mark is added.
            text->resize(wholeCharacters(std::string_view(*text).substr(0, room)));
            *text += " ";
            *text += kShortenedMark;
            return LineRecord{.text = std::move(*text)};
        }
    }
    ++malformed_;
    return std::nullopt;
}

// Gives the next record, or nothing when the buffer holds no further complete line. Lines that
// can't be used are passed over, so nothing means that more input is needed, not that a line was
// bad.
std::optional<Record> RecordReader::next() {
    for (;;) {
        // What was searched already holds no line end: a long line arriving
        // in small pieces is searched once, not once a piece.
        const auto end = pending_.find('\n', std::max(start_, searched_));
        if (end == std::string::npos) {
            // Keep only the unfinished line, and not without end.
            pending_.erase(0, start_);
            // Lines already read are dropped together here, not one by one, so the buffer isn't
            // shifted for each record.
            start_ = 0;
            searched_ = pending_.size();
            if (pending_.size() > kMaxLine) {
                // Only the first overflow of a line holds its beginning. Later pieces are thrown
                // away unread until the line end comes, which keeps the buffer small.
                if (!skipping_) overLongLine_ = overLong(std::string_view(pending_).substr(0, kMaxLine));
                skipping_ = true;
                pending_.clear();
                searched_ = 0;
            }
            return std::nullopt;
        }
        std::string_view line(pending_.data() + start_, end - start_);
        // Windows' text mode may end a line with "\r\n"; a field never holds a bare "\r".
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Moved on before decoding, so a refused line isn't read again.
        start_ = end + 1;
        if (skipping_) {
            skipping_ = false;
            // The shortened record waits for its line's end, and the exchange empties the slot so
            // that it is given once. With nothing in the slot, overLong has already counted the
            // line.
            if (overLongLine_) return std::exchange(overLongLine_, std::nullopt);
            continue;
        }
        // Whether it arrived in one piece or many, an over-long line gives the same.
        if (line.size() > kMaxLine) {
            if (auto record = overLong(line.substr(0, kMaxLine))) return record;
            continue;
        }
        if (auto record = decode(line)) return record;
        ++malformed_;
    }
}

}  // namespace core::worker
