/*
 * Draws the pictures procedurally: makeJpeg is handed a function that turns a pixel's coordinates
 * into a 0xRRGGBB colour, and no canvas is kept. For a preview, layoutOf gives the car's geometry
 * once, partOf then says which part of the car a pixel lies on, and previewPixel turns that part
 * into a colour from the livery, the number plate or the background. The fallback picture tests
 * its pixels against two lines of lettering built from the glyph table. A pixel's colour depends
 * only on its coordinates and the picture's parameters, so the order in which pixels are asked for
 * doesn't matter.
 */
#include "mkdemo/DemoPictures.h"

#include <array>
#include <cstdint>
#include <string>

#include "tools/JpegWriter.h"

namespace demo {

namespace {

using fixtures::JpegOptions;
using fixtures::makeJpeg;

constexpr int kWidth = kPictureWidth;
constexpr int kHeight = kPictureHeight;
// First row of the road. The tyres in layoutOf reach down to rows 370 to 375 (the GT's to 330 + 42
// = 372), so a car that is moved or given other wheels needs to stay near it or it will float or
// sink.
constexpr int kGroundTop = 372;

// Indexed by c - 'A' in glyph(), so the rows must stay in alphabetical order.
constexpr std::array<Glyph, 26> kLetters = {{
    {0b01110, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001},  // A
    {0b11110, 0b10001, 0b10001, 0b11110, 0b10001, 0b10001, 0b11110},  // B
    {0b01110, 0b10001, 0b10000, 0b10000, 0b10000, 0b10001, 0b01110},  // C
    {0b11110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b11110},  // D
    {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b11111},  // E
    {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b10000},  // F
    {0b01110, 0b10001, 0b10000, 0b10111, 0b10001, 0b10001, 0b01111},  // G
    {0b10001, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001},  // H
    {0b01110, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110},  // I
    {0b00111, 0b00010, 0b00010, 0b00010, 0b00010, 0b10010, 0b01100},  // J
    {0b10001, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010, 0b10001},  // K
    {0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b11111},  // L
    {0b10001, 0b11011, 0b10101, 0b10101, 0b10001, 0b10001, 0b10001},  // M
    {0b10001, 0b10001, 0b11001, 0b10101, 0b10011, 0b10001, 0b10001},  // N
    {0b01110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110},  // O
    {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000},  // P
    {0b01110, 0b10001, 0b10001, 0b10001, 0b10101, 0b10010, 0b01101},  // Q
    {0b11110, 0b10001, 0b10001, 0b11110, 0b10100, 0b10010, 0b10001},  // R
    {0b01111, 0b10000, 0b10000, 0b01110, 0b00001, 0b00001, 0b11110},  // S
    {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100},  // T
    {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110},  // U
    {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01010, 0b00100},  // V
    {0b10001, 0b10001, 0b10001, 0b10101, 0b10101, 0b10101, 0b01010},  // W
    {0b10001, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001, 0b10001},  // X
    {0b10001, 0b10001, 0b01010, 0b00100, 0b00100, 0b00100, 0b00100},  // Y
    {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b11111},  // Z
}};

// Right and bottom edges are exclusive, so rectangles that share an edge don't overlap: the GT's
// wing ends at row 217, where its strut begins.
bool inRect(int x, int y, int x0, int y0, int x1, int y1) { return x >= x0 && x < x1 && y >= y0 && y < y1; }

bool inCircle(int x, int y, int cx, int cy, int r) {
    const int dx = x - cx;
    const int dy = y - cy;
    return dx * dx + dy * dy <= r * r;
}

// A trapezoid between rows top and bottom, its left and right edges running
// from the top's ends to the bottom's.
bool inTrapezoid(int x, int y, int top, int bottom, int topLeft, int topRight, int bottomLeft, int bottomRight) {
    // Also keeps the division below from a zero height, as no row passes when top equals bottom.
    if (y < top || y >= bottom) return false;
    // Runs from 0 at the top row to just under 1 at the last. For the GT's glass (rows 203 to 255)
    // row 229 gives 0.5, so the edges are halfway: 258 to 212 gives 235, and 392 to 458 gives 425.
    const double t = double(y - top) / double(bottom - top);
    const double left = topLeft + t * (bottomLeft - topLeft);
    const double right = topRight + t * (bottomRight - topRight);
    return x >= left && x < right;
}

// What a pixel shows; None leaves it to the road or the sky. Dark covers wings, struts and the
// roof rack, which don't take the livery's colours.
enum class Part { None, Body, Glass, Tyre, Rim, Dark, Helmet };

struct Wheel {
    int cx, cy, tyre, rim;
};

// Positions in picture pixels. The body box is more than an outline: its middle also places the
// number plate, the band and the two-tone split, so moving it moves them too.
struct Layout {
    int bodyLeft, bodyTop, bodyRight, bodyBottom;
    std::array<Wheel, 2> wheels;
};

Layout layoutOf(Shape shape) {
    switch (shape) {
    case Shape::Gt: return {90, 255, 550, 335, {{{180, 330, 42, 25}, {460, 330, 42, 25}}}};
    case Shape::Hatch: return {130, 235, 510, 345, {{{215, 335, 40, 24}, {425, 335, 40, 24}}}};
    case Shape::OpenWheeler: return {120, 285, 540, 325, {{{165, 325, 46, 27}, {470, 330, 40, 22}}}};
    case Shape::Roadster: return {110, 292, 530, 340, {{{200, 335, 38, 27}, {440, 335, 38, 27}}}};
    }
    // Reached only by a value outside the enumerators.
    return {};
}

// The first test that matches wins, so the order of the tests is the depth order, front to back:
// wheels hide the body, and the glass has to be tested before the cabin around it.
Part partOf(Shape shape, const Layout& l, int x, int y) {
    for (const auto& w : l.wheels) {
        if (inCircle(x, y, w.cx, w.cy, w.rim)) return Part::Rim;
        if (inCircle(x, y, w.cx, w.cy, w.tyre)) return Part::Tyre;
    }
    const bool body = inRect(x, y, l.bodyLeft, l.bodyTop, l.bodyRight, l.bodyBottom);
    switch (shape) {
    case Shape::Gt:
        if (inRect(x, y, 80, 205, 150, 217) || inRect(x, y, 110, 217, 120, 255)) return Part::Dark;
        if (inTrapezoid(x, y, 203, 255, 258, 392, 212, 458)) return Part::Glass;
        // Larger than the glass by 8 rows at the roof and 8 to 12 columns at the sides; what the
        // glass test left over becomes the painted roof and pillars.
        if (inTrapezoid(x, y, 195, 255, 250, 400, 200, 470)) return Part::Body;
        // A sloped nose.
        if (body && x > 500 && (y - l.bodyTop) < (x - 500) * 4 / 5) return Part::None;
        return body ? Part::Body : Part::None;
    case Shape::Hatch:
        if (inTrapezoid(x, y, 160, 235, 180, 410, 164, 466)) return Part::Glass;
        if (inTrapezoid(x, y, 150, 235, 170, 420, 150, 480)) return Part::Body;
        if (inRect(x, y, 200, 140, 390, 150)) return Part::Dark;  // roof rack
        return body ? Part::Body : Part::None;
    case Shape::OpenWheeler: {
        if (inRect(x, y, 500, 330, 575, 340) || inRect(x, y, 80, 225, 125, 240) || inRect(x, y, 80, 225, 88, 300))
            return Part::Dark;
        if (inCircle(x, y, 330, 272, 16)) return Part::Helmet;
        if (inTrapezoid(x, y, 245, 285, 250, 290, 240, 320)) return Part::Body;  // air box
        // The nose narrows towards the front wing.
        if (body && x > 420 && y < l.bodyTop + (x - 420) / 4) return Part::None;
        return body ? Part::Body : Part::None;
    }
    case Shape::Roadster:
        if (inTrapezoid(x, y, 252, 292, 318, 326, 300, 312)) return Part::Glass;
        if (inCircle(x, y, 262, 276, 13)) return Part::Helmet;
        for (const auto& w : l.wheels) {
            // Wheel pixels have already returned, so only the ring between tyre and radius 64 is
            // painted. It rises to row 335 - 64 = 271, 21 rows above the body's top, and is cut
            // off at the body's bottom.
            if (y < l.bodyBottom && inCircle(x, y, w.cx, w.cy, 64)) return Part::Body;  // fenders
        }
        return body ? Part::Body : Part::None;
    }
    return Part::None;
}

// Digits of 3 x 5 blocks, one row per three bits, top row first.
constexpr std::array<std::uint16_t, 10> kDigits = {
    0b111'101'101'101'111, 0b010'110'010'010'111, 0b111'001'111'100'111, 0b111'001'111'001'111, 0b101'101'111'001'001,
    0b111'100'111'001'111, 0b111'100'111'101'111, 0b111'001'010'010'010, 0b111'101'111'101'111, 0b111'101'111'001'111,
};

// The racing number on a white plate: 0 outside it, 1 plate, 2 digit.
int numberAt(int number, int cx, int cy, int x, int y) {
    // A digit takes 3 blocks and a gap of one, 24 pixels in all. "12" is thus 2 * 18 + 6 = 42 wide
    // and 30 high, on a plate of 58 x 42 with its margins.
    constexpr int block = 6;
    const std::string digits = std::to_string(number);
    const int n = static_cast<int>(digits.size());
    const int textWidth = n * 3 * block + (n - 1) * block;
    const int left = cx - textWidth / 2;
    const int top = cy - 5 * block / 2;
    if (!inRect(x, y, left - 8, top - 6, left + textWidth + 8, top + 5 * block + 6)) return 0;
    const int dx = x - left;
    const int dy = y - top;
    // Negative offsets must leave here: integer division rounds towards zero, so a dx of -3 would
    // otherwise count as column 0 of the first digit. The right margin is caught by the digit and
    // column test below.
    if (dx < 0 || dy < 0 || dy >= 5 * block) return 1;
    const int digit = dx / (4 * block);
    const int column = (dx % (4 * block)) / block;
    if (digit >= n || column > 2) return 1;
    const int row = dy / block;
    // The characters serve as indexes counted from '0', so the number must not be negative.
    const auto bits = kDigits[static_cast<std::size_t>(digits[static_cast<std::size_t>(digit)] - '0')];
    // Bit 14 is the top left block and bit 0 the bottom right. Row 1, column 0 is bit 3 * 3 + 2 =
    // 11, which is set for the digit 1.
    return (bits >> ((4 - row) * 3 + (2 - column))) & 1 ? 2 : 1;
}

// Blends channel by channel, a at t = 0 and b at t = 1; t must stay in that range or a channel
// spills into its neighbour. Adding 0.5 rounds to the nearest: 0x28 and 0x8c at 0.5 give 0x5a.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, double t) {
    auto channel = [&](int shift) {
        const double ca = (a >> shift) & 0xff;
        const double cb = (b >> shift) & 0xff;
        return static_cast<std::uint32_t>(ca + (cb - ca) * t + 0.5) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

// Band and TwoTone follow the body's middle: row 295 for the GT, so its band covers rows 286 to
// 303. Hoops and Diagonal count from the picture's corner and ignore the layout.
bool onStripe(Stripes stripes, const Layout& l, int x, int y) {
    const int mid = (l.bodyTop + l.bodyBottom) / 2;
    switch (stripes) {
    case Stripes::Band: return y >= mid - 9 && y < mid + 9;
    case Stripes::Hoops: return (x / 40) % 2 == 0;
    case Stripes::Diagonal: return ((x + y) / 28) % 2 == 0;
    case Stripes::TwoTone: return y >= mid;
    }
    return false;
}

std::uint32_t previewPixel(Shape shape, const Livery& skin, const Layout& l, int x, int y) {
    // Used only for body pixels, so parts in front cover the plate: the open wheeler's plate
    // starts at row 284, while the helmet reaches down to row 288.
    const int number = numberAt(skin.number, (l.bodyLeft + l.bodyRight) / 2, (l.bodyTop + l.bodyBottom) / 2, x, y);
    switch (partOf(shape, l, x, y)) {
    case Part::Body:
        if (number == 2) return 0x101010;
        if (number == 1) return 0xfafafa;
        return onStripe(skin.stripes, l, x, y) ? skin.stripe : skin.body;
    // The blend restarts every 97 columns, which leaves hard light edges like reflections.
    case Part::Glass: return mix(0x283c50, 0x8cb4d2, double(x % 97) / 97.0);
    case Part::Tyre: return 0x141414;
    case Part::Rim: return ((x + y) / 6) % 2 ? 0xa0a0a0 : 0xc8c8c8;
    case Part::Dark: return 0x202020;
    case Part::Helmet: return skin.stripe;
    case Part::None: break;
    }
    // Road rows return inside this block, which keeps the sky's blend factor below 1.
    if (y >= kGroundTop) {
        // Asphalt with a dashed white line.
        if (y >= 420 && y < 428 && x % 80 < 40) return 0xe6e6e6;
        return 0x3c3c3c;
    }
    // The sky, tinted with the skin's second colour.
    return mix(mix(0x5a8cd2, 0xc8dcf0, double(y) / kGroundTop), skin.stripe, 0.15);
}

// A line of capitals, each letter `scale` pixels a dot, one blank column
// between letters, centred on `centreY`.
struct Lettering {
    std::string text;
    int scale;
    int centreY;

    // Six columns a letter, less the blank one after the last: "NO PREVIEW" at scale 9 is 59 * 9 =
    // 531 wide and starts at column 54.
    int width() const { return (static_cast<int>(text.size()) * 6 - 1) * scale; }
    int left() const { return (kWidth - width()) / 2; }
    int top() const { return centreY - 7 * scale / 2; }

    bool inkAt(int x, int y) const {
        const int dx = x - left();
        const int dy = y - top();
        // Keeps the cell index below inside the text as well as cutting off the surroundings.
        if (dx < 0 || dy < 0 || dx >= width() || dy >= 7 * scale) return false;
        const int cell = dx / (6 * scale);
        const int column = (dx % (6 * scale)) / scale;
        // Column 5 is the gap between letters. At scale 9 a dx of 100 falls in cell 1, column 46 /
        // 9 = 5, so it is blank.
        if (column > 4) return false;
        const Glyph rows = glyph(text[static_cast<std::size_t>(cell)]);
        return (rows[static_cast<std::size_t>(dy / scale)] >> (4 - column)) & 1;
    }
};

}  // namespace

Glyph glyph(char c) {
    if (c >= 'A' && c <= 'Z') return kLetters[static_cast<std::size_t>(c - 'A')];
    return Glyph{};
}

std::string previewJpeg(Shape shape, const Livery& livery) {
    JpegOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.quality = 88;
    // Worked out once here rather than again for each pixel.
    const Layout layout = layoutOf(shape);
    return makeJpeg(options, [&](int x, int y) { return previewPixel(shape, livery, layout, x, y); });
}

std::string noScreenJpeg() {
    JpegOptions options;
    options.width = kWidth;
    options.height = kHeight;
    const Lettering lines[] = {{"NO PREVIEW", 9, 200}, {"FOR THIS SKIN", 5, 290}};
    return makeJpeg(options, [&](int x, int y) -> std::uint32_t {
        // The frame is decided before the lettering, so it would cover a line too wide for the
        // picture.
        if (x < 10 || y < 10 || x >= kWidth - 10 || y >= kHeight - 10) return 0x505050;
        for (const auto& line : lines) {
            if (line.inkAt(x, y)) return 0x202020;
        }
        return 0xa8a8a8;
    });
}

}  // namespace demo
