/*
 * Takes Picture from loading to decoding with JPEGs made in memory, some of them patched to
 * declare a size or sampling their data doesn't have. Loading gives the size only; the pixels and
 * decodedRows() come with decode(). Failures arrive as core::Failure, whose text failureOf() turns
 * into a string to compare. Colours go through near(), since JPEG is lossy, and the memory tests
 * decode in a child process whose peak can be measured apart from this one.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>

#include <jpeglib.h>
#include <jerror.h>

#include "tools/JpegWriter.h"
#include "tests/support/CaseName.h"
#include "tests/support/RunInChild.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/Portable.h"
#include "tests/support/TempTree.h"
#include "core/shared/failure.h"
#include "core/picture/picture.h"

using core::Picture;
using testsupport::TempTree;

namespace {

// The numbers behind libjpeg's JERR_ names depend on how the library was built, so callers pass
// the constant and never a literal number.
std::string jpegError(int code) { return "JPEG error #" + std::to_string(code); }

// The failure text of `body`, or "" when it didn't fail.
template <typename Body>
std::string failureOf(Body body) {
    // Only core::Failure is caught. Another exception passes through and googletest reports it as
    // a failure of the test.
    try {
        body();
    } catch (const core::Failure& e) {
        return e.what();
    }
    return {};
}

// Red follows x, green follows y and blue stays 0x40, so swapped axes or channels show:
// gradient(100, 20) is 0x641440. The masks make the pattern repeat every 256 pixels. The top byte
// stays 0.
std::uint32_t gradient(int x, int y) {
    return (static_cast<std::uint32_t>(x & 0xff) << 16) | (static_cast<std::uint32_t>(y & 0xff) << 8) | 0x40;
}

// Each of the three channels may be off by the tolerance: 0xff7a80c0 is near 0x8080c0, as red
// differs by 6. The top byte of the pixel must be exactly 0xff, which `rgb` doesn't carry.
bool near(std::uint32_t pixel, std::uint32_t rgb, int tolerance = 12) {
    for (int shift : {0, 8, 16}) {
        // Both are made signed before the subtraction, because an unsigned difference would wrap
        // instead of going negative.
        const int a = static_cast<int>((pixel >> shift) & 0xff), b = static_cast<int>((rgb >> shift) & 0xff);
        if (std::abs(a - b) > tolerance) return false;
    }
    return (pixel >> 24) == 0xff;
}

// Where a baseline or progressive JPEG's frame header begins (its FF marker).
std::size_t frameHeader(const std::string& jpeg) {
    // The bound leaves twelve bytes from the marker on, so callers may patch up to offset 11
    // without a check of their own.
    for (std::size_t i = 0; i + 11 < jpeg.size(); ++i) {
        // Plain char may be signed, and then 0xFF would read as -1 and never match.
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) return i;
    }
    // The fatal macros need a function returning void, so this records the failure and goes on.
    ADD_FAILURE() << "no frame header";
    return 0;
}

// Patches a JPEG's frame header to declare another size.
std::string withDeclaredSize(std::string jpeg, int width, int height) {
    const std::size_t at = frameHeader(jpeg);
    // After the marker (2 bytes), the length (2) and the precision (1) come the height and then
    // the width, each with its high byte first. A height of 1500 is 0x05DC, stored as 05 DC. The
    // compressed data stays as it was.
    jpeg[at + 5] = static_cast<char>(height >> 8);
    jpeg[at + 6] = static_cast<char>(height & 0xff);
    jpeg[at + 7] = static_cast<char>(width >> 8);
    jpeg[at + 8] = static_cast<char>(width & 0xff);
    return jpeg;
}

// Patches a colour JPEG's frame header so that its first component is
// sampled like the others: chroma at full resolution (4:4:4).
std::string withFullResolutionChroma(std::string jpeg) {
    // Offset 11 holds the first component's sampling factors, horizontal in the high half and
    // vertical in the low: 0x11 means one by one.
    jpeg[frameHeader(jpeg) + 11] = 0x11;
    return jpeg;
}

TEST(PictureLoad, ReadsTheSizeButDecodesOnlyWhenAsked) {
    TempTree tree;
    fixtures::JpegOptions options;
    options.width = 160;
    options.height = 90;
    const auto path = tree.file("screen.jpg", fixtures::makeJpeg(options, gradient)).string();
    const auto picture = Picture::load(path);
    EXPECT_EQ(picture->width(), 160);
    EXPECT_EQ(picture->height(), 90);
    EXPECT_FALSE(picture->decodeAttempted());
    EXPECT_EQ(picture->decodedRows(), 0);

    picture->decode();
    // Fatal, because the pixel reads below are only in range when every row is there.
    ASSERT_EQ(picture->decodedRows(), 90);
    // Two corners and a point between them. The last index is 89 * 160 + 159 = 14399, the end of
    // the 14400 pixels.
    for (auto [x, y] : {std::pair{0, 0}, {100, 20}, {159, 89}}) {
        EXPECT_TRUE(near(picture->pixels()[y * 160 + x], gradient(x, y))) << x << "," << y;
    }
}

struct KindCase {
    const char* what;
    bool grayscale;
    bool progressive;
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.what; }

class PictureKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(PictureKinds, DecodeToTheirColours) {
    fixtures::JpegOptions options;
    options.width = 33;  // not a multiple of the block size
    options.height = 17;
    options.grayscale = GetParam().grayscale;
    options.progressive = GetParam().progressive;
    auto picture = Picture::fromBytes(fixtures::makeJpeg(options, [](int, int) { return 0x8080c0u; }));
    picture->decode();
    ASSERT_EQ(picture->decodedRows(), 17);
    // By JPEG's weights the luma of 0x8080c0 is about 135, which is within near()'s tolerance of
    // 0x80 (128).
    const std::uint32_t expected = GetParam().grayscale ? 0x808080u : 0x8080c0u;
    // The last pixel, at index 560 of 561, lies in a block that the picture fills only in part,
    // both across and down.
    EXPECT_TRUE(near(picture->pixels()[16 * 33 + 32], expected)) << std::hex << picture->pixels()[16 * 33 + 32];
}

INSTANTIATE_TEST_SUITE_P(Kinds, PictureKinds,
                         ::testing::Values(KindCase{"colour", false, false}, KindCase{"grey", true, false},
                                           KindCase{"progressive colour", false, true},
                                           KindCase{"progressive grey", true, true}));

TEST(PictureLoad, FailsWithTheTextsOfItsFailures) {
    TempTree tree;
    tree.file("png.jpg", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0'));
    tree.file("text.jpg", "just some text");
    tree.file("cut_in_header.jpg", fixtures::makeJpeg(64, 64, 0x123456).substr(0, 40));
    tree.folder("folder.jpg");
    const auto path = [&](const char* name) { return (tree / name).string(); };

    EXPECT_EQ(failureOf([&] { Picture::load(path("missing.jpg")); }), "Cannot open file " + path("missing.jpg"));
    EXPECT_EQ(failureOf([&] { Picture::load(path("folder.jpg")); }), "Cannot open file " + path("folder.jpg"));
    EXPECT_EQ(failureOf([&] { Picture::load(path("png.jpg")); }), jpegError(JERR_NO_SOI));
    EXPECT_EQ(failureOf([&] { Picture::load(path("text.jpg")); }), jpegError(JERR_NO_SOI));
    // Which error a cut header gives depends on where the cut falls, so only the beginning of the
    // text is checked; rfind with position 0 is a starts-with test.
    EXPECT_EQ(failureOf([&] { Picture::load(path("cut_in_header.jpg")); }).rfind("JPEG error #", 0), 0u);
}

TEST(PictureLoad, AnythingButARegularFileCannotBeOpenedAndNothingWaits) {
    SKIP_ON_WINDOWS("named pipes and symbolic links in the file system; test_win32 covers device names");
    TempTree tree;
    testsupport::makeFifo(tree / "pipe.jpg");
    std::filesystem::create_symlink("/dev/zero", tree / "zero.jpg");
    std::filesystem::create_symlink(tree / "loop.jpg", tree / "loop.jpg");
    // Opening a pipe without a writer can block for good, and /dev/zero never ends. The watchdog
    // turns such a wait into a failure.
    testsupport::Watchdog watchdog(20);
    for (const char* name : {"pipe.jpg", "zero.jpg", "loop.jpg"}) {
        const std::string path = (tree / name).string();
        EXPECT_EQ(failureOf([&] { Picture::load(path); }), "Cannot open file " + path);
    }
}

TEST(PictureLoad, AFileLargerThanTheDecodeBudgetIsNotReadAndFailsAsAReadError) {
    TempTree tree;
    // A picture followed by a sparse gigabyte: nothing is written to the disk.
    const auto large = tree.file("large.jpg", fixtures::makeJpeg(64, 48, 0x123456));
    // One byte over the budget. The file still begins with a whole JPEG, so only its size can be
    // the reason for the failure.
    std::filesystem::resize_file(large, Picture::kDecodeMemoryBudget + 1);
    if (testsupport::kWindows) {
        // No forked child to measure there: the text alone.
        EXPECT_EQ(failureOf([&] { Picture::load(large.string()); }), "Stream read error");
        return;
    }
    // An expectation that fails in the child wouldn't reach this process, so the child answers
    // with its exit code.
    const auto peak = testsupport::runMeasuringPeakMemory(
        [&] { return failureOf([&] { Picture::load(large.string()); }) == "Stream read error" ? 0 : 1; });
    EXPECT_EQ(peak.exitCode, 0);
    EXPECT_LT(peak.peakResidentBytes, std::uint64_t{256} << 20) << "the file was read into memory";
}

TEST(PictureLoad, EmptyFileLoadsWithNoSizeAndFailsAtItsFirstDecodeOnly) {
    auto picture = Picture::fromBytes(std::string());
    EXPECT_EQ(picture->width(), 0);
    EXPECT_EQ(picture->height(), 0);
    EXPECT_EQ(failureOf([&] { picture->decode(); }), jpegError(JERR_INPUT_EMPTY));
    EXPECT_TRUE(picture->decodeAttempted());
    // The first decode() used up the only attempt: a second one neither fails nor adds rows.
    EXPECT_EQ(failureOf([&] { picture->decode(); }), "");
    EXPECT_EQ(picture->decodedRows(), 0);
}

TEST(PictureDecode, DataCutShortDecodesWithoutFailing) {
    fixtures::JpegOptions options;
    options.width = 256;
    options.height = 256;
    const std::string whole = fixtures::makeJpeg(options, gradient);
    // Libjpeg treats data that ends early as a warning and fills in the rest, so all 256 rows
    // count as decoded. Pixel 0 comes from the half that is there.
    auto picture = Picture::fromBytes(whole.substr(0, whole.size() / 2));
    EXPECT_EQ(failureOf([&] { picture->decode(); }), "");
    EXPECT_EQ(picture->decodedRows(), 256);
    EXPECT_TRUE(near(picture->pixels()[0], gradient(0, 0)));
}

TEST(PictureDecode, HugeDeclaredSizeFailsWithoutTakingTheMemory) {
    // Each side is below libjpeg's own limit of 65500, so the header loads. The product, 4225
    // million pixels, is what must be refused.
    auto picture = Picture::fromBytes(withDeclaredSize(fixtures::makeJpeg(16, 16, 0xff0000), 65000, 65000));
    EXPECT_EQ(picture->width(), 65000);
    EXPECT_EQ(failureOf([&] { picture->decode(); }), jpegError(JERR_IMAGE_TOO_BIG));
    EXPECT_EQ(picture->decodedRows(), 0);
}

struct BudgetCase {
    const char* what;
    bool progressive;
    bool grayscale;
    bool fullResolutionChroma;
    int width;
    int height;
    int failure;  // 0: every row decodes
};

void PrintTo(const BudgetCase& c, std::ostream* out) { *out << c.what; }

class PictureMemoryBudget : public ::testing::TestWithParam<BudgetCase> {};

// A file of a few hundred bytes declaring a picture at or near the pixel
// limit. A progressive one needs a whole-image coefficient buffer on top of
// the pixels; the decode finishes or fails, and either way holds no more than
// the budget (plus an eighth: AddressSanitizer's shadow of it, in that build).
TEST_P(PictureMemoryBudget, DecodeHoldsNoMoreThanTheBudget) {
    SKIP_ON_WINDOWS("measures a forked child's peak memory");
    const auto& c = GetParam();
    fixtures::JpegOptions options;
    options.progressive = c.progressive;
    options.grayscale = c.grayscale;
    std::string jpeg = withDeclaredSize(fixtures::makeJpeg(options, gradient), c.width, c.height);
    if (c.fullResolutionChroma) jpeg = withFullResolutionChroma(jpeg);

    // A child that does nothing shows what the process holds by itself; taking that off leaves the
    // share of the decode.
    const auto before = testsupport::runMeasuringPeakMemory([] { return 0; });
    const auto decode = testsupport::runMeasuringPeakMemory([&] {
        auto picture = Picture::fromBytes(jpeg);
        const std::string failure = failureOf([&] { picture->decode(); });
        // 0 means every row, 1 the expected failure, 2 rows missing, 3 another failure. Where
        // success is expected, any failure is compared with "JPEG error #0" and so ends as 3.
        if (failure.empty()) return picture->decodedRows() == c.height ? 0 : 2;
        return failure == jpegError(c.failure) ? 1 : 3;
    });
    EXPECT_EQ(decode.exitCode, c.failure == 0 ? 0 : 1) << c.what << " (2: rows missing, 3: another failure)";
    const std::uint64_t held = decode.peakResidentBytes - before.peakResidentBytes;
    std::cout << "[ memory   ] " << c.what << ": " << (held >> 20) << " MiB at most\n";
    EXPECT_LE(held, Picture::kDecodeMemoryBudget + Picture::kDecodeMemoryBudget / 8) << c.what;
}

// Pixels take four bytes each and coefficients two per sample. At 16000 x 8000 in 4:4:4 that is
// 512 MB plus 768 MB, which is over the gigabyte. Progressive grey at 16384 x 8192 needs 512 MiB
// plus 256 MiB and fits.
INSTANTIATE_TEST_SUITE_P(
    LargeDeclaredSizes, PictureMemoryBudget,
    ::testing::Values(BudgetCase{"progressive colour, 16000 x 8000", true, false, false, 16000, 8000, 0},
                      BudgetCase{"progressive colour 4:4:4, 16000 x 8000", true, false, true, 16000, 8000,
                                 JERR_NO_BACKING_STORE},
                      BudgetCase{"progressive grey at the pixel limit", true, true, false, 16384, 8192, 0},
                      BudgetCase{"baseline colour 4:4:4 at the pixel limit", false, false, true, 16384, 8192, 0}),
    testsupport::NamedByWhat());

TEST(PictureDecode, DeclaredSizeLargerThanTheDataDecodesWhatIsThere) {
    // Within the limit: the rows the data doesn't reach decode as filler.
    auto picture = Picture::fromBytes(withDeclaredSize(fixtures::makeJpeg(16, 16, 0x00ff00), 2000, 1500));
    EXPECT_EQ(failureOf([&] { picture->decode(); }), "");
    EXPECT_EQ(picture->decodedRows(), 1500);
}

TEST(PictureDecode, FourComponentPicturesFailLikeADecodeError) {
    fixtures::JpegOptions options;
    options.cmyk = true;
    auto picture = Picture::fromBytes(fixtures::makeJpeg(options, [](int, int) { return 0x336699u; }));
    EXPECT_EQ(picture->width(), 64);
    // Libjpeg has no conversion from four components to RGB. The header is still readable, so the
    // size is known and only the decode fails.
    EXPECT_EQ(failureOf([&] { picture->decode(); }), jpegError(JERR_CONVERSION_NOTIMPL));
    EXPECT_EQ(picture->decodedRows(), 0);
}

}  // namespace
