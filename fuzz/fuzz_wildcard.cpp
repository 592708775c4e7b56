// The directory walk's wildcard matcher against a plain reference matcher of
// our own. Input: the pattern, a zero byte, the name. Without a zero byte the
// input is matched as a pattern against the empty name and against itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The rules written down as directly as they read: `*` takes any run of
// characters, `?` exactly one, anything else itself without regard to ASCII
// case. Memoised so that patterns full of stars stay quick.
class Reference {
public:
    Reference(std::string_view pattern, std::string_view name)
        : pattern_(pattern), name_(name), memo_((pattern.size() + 1) * (name.size() + 1), kUnknown) {}

    bool matches() { return at(0, 0); }

private:
    static constexpr signed char kUnknown = -1;

    bool at(std::size_t p, std::size_t n) {
        signed char& known = memo_[p * (name_.size() + 1) + n];
        if (known == kUnknown) known = compute(p, n) ? 1 : 0;
        return known == 1;
    }

    bool compute(std::size_t p, std::size_t n) {
        if (p == pattern_.size()) return n == name_.size();
        if (pattern_[p] == '*') return at(p + 1, n) || (n < name_.size() && at(p, n + 1));
        if (n == name_.size()) return false;
        if (pattern_[p] == '?' || fold(pattern_[p]) == fold(name_[n])) return at(p + 1, n + 1);
        return false;
    }

    std::string_view pattern_;
    std::string_view name_;
    std::vector<signed char> memo_;
};

bool referenceMatch(std::string_view pattern, std::string_view name) {
    if (Reference(pattern, name).matches()) return true;
    // A pattern ending in ".*" also takes the name without an extension.
    const bool dotStar = pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*";
    return dotStar && Reference(pattern.substr(0, pattern.size() - 2), name).matches();
}

void check(std::string_view pattern, std::string_view name) {
    const bool ours = platform::wildcardMatch(pattern, name);
    if (ours != referenceMatch(pattern, name)) {
        std::fprintf(stderr, "wildcardMatch(\"%.*s\", \"%.*s\") gave %s, the reference %s\n",
                     static_cast<int>(pattern.size()), pattern.data(), static_cast<int>(name.size()), name.data(),
                     ours ? "true" : "false", ours ? "false" : "true");
        std::abort();
    }
}

// A walk's names are at most 255 bytes (NAME_MAX, and Windows' own limit) and
// the patterns are the tool's own, shorter still: a pattern and a name of that
// length at most. Longer inputs would only spend the run in the reference,
// whose time and memory grow with the product of the two lengths.
constexpr std::size_t kMaxInput = 2 * 255 + 1;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto zero = input.find('\0');
    if (zero == std::string_view::npos) {
        check(input, std::string_view());
        check(input, input);
    } else {
        check(input.substr(0, zero), input.substr(zero + 1));
    }
    return 0;
}
