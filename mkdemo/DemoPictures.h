// The demo's pictures, drawn pixel by pixel: a car in a skin's colours for
// each preview, and the fallback picture that says there is none.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace demo {

constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;

enum class Shape { Gt, Hatch, OpenWheeler, Roadster };

// How the skin's second colour goes on the body.
enum class Stripes { Band, Hoops, Diagonal, TwoTone };

struct Livery {
    int number;            // the racing number on the body
    std::uint32_t body;    // 0xRRGGBB
    std::uint32_t stripe;  // 0xRRGGBB
    Stripes stripes;
};

// A preview: the car of `shape` in `livery` on a road, as a JPEG.
std::string previewJpeg(Shape shape, const Livery& livery);

// Grey with a dark frame, lettered "NO PREVIEW" (9 pixels a dot, its middle
// at row 200) over "FOR THIS SKIN" (5 pixels a dot, at row 290): a picture of
// its own, not one that failed to show. A JPEG.
std::string noScreenJpeg();

// The 5 x 7 capital letters the pictures are lettered with: seven rows of
// five bits, top row first, the leftmost column in the highest bit. A space
// (and any character without a letter) is blank. Letters are one blank column
// apart and centred across the picture.
using Glyph = std::array<std::uint8_t, 7>;
Glyph glyph(char c);

}  // namespace demo
