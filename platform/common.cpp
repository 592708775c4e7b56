// Pieces both backends share.
#include "platform/fs.h"
#include "platform/internal.h"
#include "platform/process.h"
#include "platform/text.h"

#include <atomic>
#include <random>

namespace platform {

namespace {

// Carries system error numbers that are compared by value below; the message gives just the
// number.
class IoCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "io"; }
    std::string message(int code) const override { return "I/O error " + std::to_string(code); }
};

}  // namespace

const std::error_category& ioCategory() noexcept {
    // error_code compares categories by address, so codes match only if they share this one
    // object. A local static is built on first use, even when threads race for it.
    static const IoCategory category;
    return category;
}

bool isAlreadyExists(const std::error_code& code) {
    return code == error::kFileExists || code == error::kAlreadyExists;
}

std::error_code keepFile(const std::string& existing, const std::string& kept, KeptBy& by) {
    by = KeptBy::Link;
    // The link's own error is dropped: whatever the reason, the copy is tried, and the caller sees
    // only the copy's result. After a failure `by` therefore says Copy.
    if (succeeded(internal::linkOver(existing, kept))) return {};
    // Another volume, a file system without links (FAT, some shares), too
    // many links: a copy.
    by = KeptBy::Copy;
    return internal::copyOverToDisk(existing, kept);
}

// The result is a view into `path`: the whole path when it has no separator, empty when it ends in
// one.
std::string_view lastNameOf(std::string_view path, std::string_view separators) {
    static constexpr char kSeparators[] = {'/', kSeparator, '\0'};
    if (separators.empty()) separators = kSeparators;
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size();) {
        // Steps over whole characters from the front, because a byte inside a multi-byte character
        // can have a separator's value. Searching backwards for the byte could cut such a
        // character in two.
        const std::size_t size = firstCharacterSize(path.substr(i));
        if (size == 1 && separators.find(path[i]) != std::string_view::npos) start = i + 1;
        i += size;
    }
    return path.substr(start);
}

std::error_code File::readAll(std::uint64_t maxSize, std::string& content) {
    content.clear();
    std::uint64_t bytes = 0;
    if (const auto err = size(bytes)) return err;
    // Checked before memory is reserved, so an oversized file costs no allocation.
    if (bytes > maxSize) return error::kFileTooLarge;
    content.reserve(static_cast<std::size_t>(bytes));
    // Has to come between reserve and resize: resize fills the buffer with zeros and so touches
    // its pages, while here the memory is there but not yet written.
    preferLargePages(content.data(), content.capacity());
    content.resize(static_cast<std::size_t>(bytes));
    std::size_t got = 0;
    const auto err = read(content.data(), content.size(), got);
    // Fewer bytes than size() reported, as when the file shrank in between, count as a failure
    // too. The caller gets the whole content or an empty string, never a part.
    if (err || got < content.size()) {
        content.clear();
        return err ? err : error::kHandleEof;
    }
    return {};
}

std::error_code readWholeFile(const std::string& path, std::uint64_t maxSize, std::string& content) {
    // Done here as well as in readAll, so that a failed open doesn't leave old content behind.
    content.clear();
    File file;
    if (const auto err = file.open(path, File::Mode::ReadOnly)) return err;
    return file.readAll(maxSize, content);
}

bool isDiskFull(const std::error_code& code) {
    constexpr int kSystemDiskFull = 112, kHandleDiskFull = 39;
    // The same condition can arrive as a named error or as a raw number in ioCategory(). Codes are
    // equal only when both category and value are, so each form needs its own comparison.
    return code == error::kDiskFull || code == std::error_code(kSystemDiskFull, ioCategory()) ||
           code == std::error_code(kHandleDiskFull, ioCategory());
}

bool isAccessDenied(const std::error_code& code) {
    constexpr int kWriteProtected = 19;
    return code == error::kAccessDenied || code == std::error_code(kWriteProtected, ioCategory());
}

bool isNameTooLong(const std::error_code& code) {
    constexpr int kFilenameExceedsRange = 206, kBufferOverflow = 111;
    return code == std::error_code(kFilenameExceedsRange, ioCategory()) ||
           code == std::error_code(kBufferOverflow, ioCategory());
}

std::string foldedName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = internal::foldAscii(c);
    return folded;
}

std::wstring foldedName(std::wstring_view name) {
    std::wstring folded(name);
    for (wchar_t& c : folded) c = internal::foldAscii(c);
    return folded;
}

namespace internal {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Folding maps one character to one character, so names of different lengths can't be equal.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    }
    return true;
}

std::string childPath(std::string_view parent, std::string_view name) {
    std::string path(parent);
#ifdef _WIN32
    const bool endsWithSeparator = !path.empty() && (path.back() == '\\' || path.back() == '/');
#else
    const bool endsWithSeparator = !path.empty() && path.back() == '/';
#endif
    // A root such as "/" already ends in a separator and gets no second one. An empty parent does
    // get one, which makes the result start with a separator.
    if (!endsWithSeparator) path.push_back(kSeparator);
    path.append(name);
    return path;
}

std::uint64_t nextTemporaryCounter() {
    // The random start makes it unlikely that a later process given the same id repeats this one's
    // names. Relaxed order is enough: callers need distinct values, and no other data is published
    // through the counter.
    static std::atomic<std::uint64_t> counter{std::random_device{}()};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

std::string temporaryLetters(std::uint64_t counter, std::uint64_t process, std::size_t count) {
    static constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Unsigned arithmetic wraps on purpose. Both factors are odd, so different counters of one
    // process give different bits, but a few letters keep only part of them and names can still
    // collide.
    std::uint64_t bits = (counter * 0x9E3779B97F4A7C15u ^ process) * 0xD6E8FEB86659FD93u;
    std::string letters;
    // Base 36 digits, lowest first. 64 bits fill at most 13 of them; beyond that the letters would
    // just be '0'.
    for (std::size_t i = 0; i < count; ++i, bits /= 36) letters.push_back(kLetters[bits % 36]);
    return letters;
}

namespace {
#ifdef _WIN32
constexpr std::string_view kTemporaryFolderMark = "~glarvimp-";
#else
constexpr std::string_view kTemporaryFolderMark = ".glarvimp-";
#endif
// Shared by temporaryFolderName and isTemporaryFolderName. With another count, folders left under
// the old one would no longer be recognised.
constexpr std::size_t kTemporaryFolderLetters = 8;
}  // namespace

// The mark, the process id, a dash and the letters, for example the mark followed by
// "4711-0a1b2c3d". isTemporaryFolderName takes this apart again, so the two must change together.
std::string temporaryFolderName(std::uint64_t process, std::uint64_t counter) {
    return std::string(kTemporaryFolderMark) + std::to_string(process) + "-" +
           temporaryLetters(counter, process, kTemporaryFolderLetters);
}

}  // namespace internal

bool isTemporaryFolderName(std::string_view name, std::uint64_t& process) {
    if (!name.starts_with(internal::kTemporaryFolderMark)) return false;
    name.remove_prefix(internal::kTemporaryFolderMark.size());
    const auto dash = name.find('-');
    // The id in decimal as std::to_string writes it: no sign, no leading zero,
    // at most 19 digits (no overflow).
    if (dash == std::string_view::npos || dash == 0 || dash > 19 || name[0] == '0') return false;
    std::uint64_t id = 0;
    for (const char c : name.substr(0, dash)) {
        if (c < '0' || c > '9') return false;
        id = id * 10 + static_cast<std::uint64_t>(c - '0');
    }
    const std::string_view letters = name.substr(dash + 1);
    if (letters.size() != internal::kTemporaryFolderLetters) return false;
    for (const char c : letters) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    }
    // Set only once the whole name has passed; on a refusal the caller's value stays as it was.
    process = id;
    return true;
}

std::string join(std::string_view parent, std::string_view name) {
    std::string path;
    path.reserve(parent.size() + 1 + name.size());
    path.append(parent);
    path.push_back(kSeparator);
    path.append(name);
    return path;
}

namespace {

using internal::foldAscii;

// Greedy match with one back-track point: linear in practice, never exponential.
bool matchFolded(std::string_view pattern, std::string_view name) {
    // Works on bytes, so a '?' takes one byte and not a whole multi-byte character.
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // A star first takes nothing; its place is noted so that it can take more later.
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || foldAscii(pattern[p]) == foldAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // On a mismatch the latest star takes one more byte and the pattern resumes behind it.
            // For "*ab" and "aab" the 'b' fails at the second 'a', the star takes the first 'a',
            // and "ab" then matches. Earlier stars needn't be retried, as their shortest match
            // leaves the most name for the rest.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The name is used up, so whatever pattern remains may consist only of stars.
    return p == pattern.size();
}

}  // namespace

bool wildcardMatch(std::string_view pattern, std::string_view name) {
    // The lists' own pattern: every name, without looking at it.
    if (pattern == "*" || pattern == "*.*") return true;
    // The pattern as written goes first. "read*.*" fails here on "readme" for want of a dot, then
    // matches below as "read*".
    if (matchFolded(pattern, name)) return true;
    // As on Windows, a pattern ending in ".*" also takes names without an
    // extension, so "*.*" lists every entry.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
        return matchFolded(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

}  // namespace platform
