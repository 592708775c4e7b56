// Bytes that differ from another seed's almost everywhere and don't compress,
// so that a file cut short, made of parts of two, or compressed differently
// is told apart from the file it should be.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace testsupport {

inline std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    return bytes;
}

}  // namespace testsupport
