/*
 * Compresses a picture in memory, asking a callback for each pixel's colour row by row from the
 * top, and returns the finished JPEG file as a string.
 */
#include "tools/JpegWriter.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace fixtures {

std::string makeJpeg(const JpegOptions& options, const PixelFunction& pixel) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The standard handler exits the process on a fatal error, so a zero width or height never
    // returns to the caller.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(options.width);
    cinfo.image_height = static_cast<JDIMENSION>(options.height);
    // Grayscale wins when both flags are set; the row loop below tests them in the same order.
    cinfo.input_components = options.grayscale ? 1 : options.cmyk ? 4 : 3;
    cinfo.in_color_space = options.grayscale ? JCS_GRAYSCALE : options.cmyk ? JCS_CMYK : JCS_RGB;
    // Reads in_color_space, so that is set first; it would also overwrite an earlier quality or
    // progression.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (options.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(options.width) * cinfo.input_components);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < options.width; ++x) {
            const std::uint32_t c = pixel(x, y);
            if (options.grayscale) {
                row[x] = static_cast<unsigned char>(c >> 8);
            } else if (options.cmyk) {
                // Inks are the complement of the light, and the cast drops the higher channels:
                // 0xFF8000 gives 0, 127, 255 and no black.
                row[4 * x] = static_cast<unsigned char>(255 - (c >> 16));
                row[4 * x + 1] = static_cast<unsigned char>(255 - (c >> 8));
                row[4 * x + 2] = static_cast<unsigned char>(255 - c);
                row[4 * x + 3] = 0;
            } else {
                row[3 * x] = static_cast<unsigned char>(c >> 16);
                row[3 * x + 1] = static_cast<unsigned char>(c >> 8);
                row[3 * x + 2] = static_cast<unsigned char>(c);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Buffer and size are final only after this; libjpeg allocated the buffer with malloc, hence
    // the copy and then free.
    jpeg_finish_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    jpeg_destroy_compress(&cinfo);
    return bytes;
}

std::string makeJpeg(int width, int height, std::uint32_t rgb) {
    JpegOptions options;
    options.width = width;
    options.height = height;
    return makeJpeg(options, [rgb](int, int) { return rgb; });
}

}  // namespace fixtures
