// A preview picture from arbitrary bytes: the header read and then the full
// decode. Failures must be core::Failure texts; anything else (a crash, a
// leak, another exception, rows or pixels that don't add up) is a finding.
// Headers of any declared size are read, but only pictures of at most one
// megapixel are decoded: larger ones spend the run allocating and decoding
// grey (the unit tests cover the size and memory limits), as libjpeg-turbo's
// own fuzz targets skip them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/shared/failure.h"
#include "core/picture/picture.h"

namespace {

constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 20;

[[noreturn]] void fail(const char* what, int width, int height) {
    std::fprintf(stderr, "picture invariant broken (%d x %d): %s\n", width, height, what);
    std::abort();
}

bool isJpegErrorText(const std::string& text) { return text.rfind("JPEG error #", 0) == 0 || text == "Out of memory"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<core::Picture> picture;
    try {
        picture = core::Picture::fromBytes(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const core::Failure& e) {
        if (!isJpegErrorText(e.what())) fail(e.what(), -1, -1);
        return 0;
    }
    const int width = picture->width(), height = picture->height();
    if (width < 0 || height < 0) fail("negative size", width, height);
    if (std::uint64_t(width) * std::uint64_t(height) > kMaxDecodedPixels) return 0;

    try {
        picture->decode();
    } catch (const core::Failure& e) {
        if (!isJpegErrorText(e.what())) fail(e.what(), width, height);
    }
    if (!picture->decodeAttempted()) fail("decode not marked as attempted", width, height);
    const int rows = picture->decodedRows();
    if (rows < 0 || rows > height) fail("decoded rows outside the picture", width, height);
    // The first and last pixel of every decoded row are opaque: reading them
    // shows a row counted but not in the buffer to AddressSanitizer.
    const std::uint32_t* pixels = picture->pixels();
    for (std::size_t row = 0; width > 0 && row < static_cast<std::size_t>(rows); ++row) {
        const std::uint32_t* first = pixels + row * static_cast<std::size_t>(width);
        if ((first[0] >> 24) != 0xff || (first[width - 1] >> 24) != 0xff) {
            fail("a decoded pixel isn't opaque", width, height);
        }
    }
    // A second decode does nothing and reports nothing.
    try {
        picture->decode();
    } catch (const core::Failure&) {
        fail("the second decode failed again", width, height);
    }
    return 0;
}
