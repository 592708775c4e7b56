// Bytes that differ from another seed's almost everywhere and don't compress,
// so that a file cut short, made of parts of two, or compressed differently
// is told apart from the file it should be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace testsupport {

inline std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    // Four bytes a draw: the tests that make megabytes of these run unoptimised
    // in the sanitizer build.
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (i % 4 == 0) word = static_cast<std::uint32_t>(random());
        bytes[i] = static_cast<char>(word >> (8 * (i % 4)));
    }
    return bytes;
}

}  // namespace testsupport
