// Numbers as the archive and picture formats store them: least significant
// byte first. For the writers of test files and the tests that patch them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fixtures::le {

// `count` bytes of `value`, least significant first.
inline std::string bytes(std::uint64_t value, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}
inline std::string bytes16(std::uint16_t value) { return bytes(value, 2); }
inline std::string bytes32(std::uint32_t value) { return bytes(value, 4); }

// The `count`-byte number at `at` of `data`.
inline std::uint64_t read(const std::string& data, std::size_t at, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
    return value;
}
inline std::uint16_t read16(const std::string& data, std::size_t at) {
    return static_cast<std::uint16_t>(read(data, at, 2));
}
inline std::uint32_t read32(const std::string& data, std::size_t at) {
    return static_cast<std::uint32_t>(read(data, at, 4));
}

// Overwrites the 4 bytes at `at` of `data` with `value`.
inline void put32(std::string& data, std::size_t at, std::uint32_t value) { data.replace(at, 4, bytes32(value)); }

}  // namespace fixtures::le
