// Pieces both backends share.
#include "platform/fs.h"

namespace platform {

std::string join(std::string_view parent, std::string_view name) {
    std::string path;
    path.reserve(parent.size() + 1 + name.size());
    path.append(parent);
    path.push_back(kSeparator);
    path.append(name);
    return path;
}

namespace {

char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Greedy match with one back-track point: linear in practice, never exponential.
bool matchFolded(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || foldAscii(pattern[p]) == foldAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

bool wildcardMatch(std::string_view pattern, std::string_view name) {
    // The lists' own pattern: every name, without looking at it.
    if (pattern == "*" || pattern == "*.*") return true;
    if (matchFolded(pattern, name)) return true;
    // As on Windows, a pattern ending in ".*" also takes names without an
    // extension, so "*.*" lists every entry.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
        return matchFolded(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

}  // namespace platform
