// Writes JPEG pictures with libjpeg's compressor: the demo library's previews
// and the tests' fixtures.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace fixtures {

struct JpegOptions {
    int width = 64;
    int height = 48;
    bool grayscale = false;
    bool cmyk = false;  // four components, as print pictures are
    bool progressive = false;
    int quality = 90;
};

// The colour of each pixel as 0xRRGGBB (grayscale pictures take the green byte).
using PixelFunction = std::function<std::uint32_t(int x, int y)>;

std::string makeJpeg(const JpegOptions& options, const PixelFunction& pixel);

// A picture of one colour.
std::string makeJpeg(int width, int height, std::uint32_t rgb);

}  // namespace fixtures
