// A JPEG preview picture: loaded whole with its headers read, decoded in full
// the first time it is drawn, and kept decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace core {

class Picture {
public:
    // Largest picture decoded; beyond it the decode fails like a libjpeg error
    // ("JPEG error #<JERR_IMAGE_TOO_BIG>") instead of taking the machine's
    // memory (512 MiB of pixels at most).
    static constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 27;
    // What one decode may hold in all: the decoded pixels and libjpeg's own
    // buffers together. A progressive (or other multi-scan) picture keeps a
    // whole-image coefficient buffer, two bytes per sample, that a file of a
    // few hundred bytes can make large; one that doesn't fit beside the pixels
    // fails with "JPEG error #<JERR_NO_BACKING_STORE>" before it is filled.
    static constexpr std::uint64_t kDecodeMemoryBudget = std::uint64_t{1} << 30;

    // Reads the whole file and its JPEG headers. Throws Failure with
    // "Cannot open file <path>" (also for anything but a regular file),
    // "Stream read error" (also for a file larger than kDecodeMemoryBudget,
    // which is not read) or "JPEG error #<code>". An empty file gives a
    // picture of no size.
    static std::unique_ptr<Picture> load(const std::string& path);

    // Builds a picture from bytes already in memory (load's second half).
    static std::unique_ptr<Picture> fromBytes(std::string bytes);

    int width() const { return width_; }
    int height() const { return height_; }

    // The first call decodes at full size; a decode error throws Failure
    // "JPEG error #<code>" and keeps the rows decoded before it. Later calls do
    // nothing, so a failure is reported once.
    void decode();
    bool decodeAttempted() const { return decodeAttempted_; }
    int decodedRows() const { return decodedRows_; }
    // Rows of width() pixels, each a 32-bit 0xffRRGGBB word in native order.
    const std::uint32_t* pixels() const { return pixels_.get(); }

private:
    std::string file_;
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<std::uint32_t[]> pixels_;
    int decodedRows_ = 0;
    bool decodeAttempted_ = false;
};

}  // namespace core
