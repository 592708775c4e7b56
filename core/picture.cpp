#include "core/picture.h"

// jpeglib.h needs size_t and FILE declared first.
#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "core/failure.h"
#include "platform/fs.h"

namespace core {

namespace {

// libjpeg reports errors by calling error_exit, which must not return: we
// longjmp back to the function that set the jump, which holds no C++ objects.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

extern "C" void jumpOnError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

extern "C" void ignoreMessage(j_common_ptr) {}

void prepare(jpeg_decompress_struct* cinfo, ErrorManager* err) {
    cinfo->err = jpeg_std_error(&err->pub);
    err->pub.error_exit = jumpOnError;
    err->pub.output_message = ignoreMessage;
}

// Returns 0 or libjpeg's message code.
int readHeader(const unsigned char* data, unsigned long size, int* width, int* height) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    prepare(&cinfo, &err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return err.pub.msg_code;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    *width = static_cast<int>(cinfo.image_width);
    *height = static_cast<int>(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

// 0xffRRGGBB words in native byte order.
constexpr J_COLOR_SPACE kWordColorSpace =
    std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;

// Decodes into `pixels` (width * height words); `*rows` counts the rows done.
// libjpeg may allocate `memoryLimit` bytes; a whole-image buffer beyond that
// fails with JERR_NO_BACKING_STORE. Returns 0 or libjpeg's message code.
int decodeRows(const unsigned char* data, unsigned long size, std::uint32_t* pixels, int width, int height,
               long memoryLimit, int* rows) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    prepare(&cinfo, &err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return err.pub.msg_code;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = memoryLimit;
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = kWordColorSpace;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    jpeg_start_decompress(&cinfo);
    // The buffer was sized from the header: never write past it.
    if (static_cast<int>(cinfo.output_width) != width || static_cast<int>(cinfo.output_height) != height ||
        cinfo.output_components != 4) {
        ERREXIT(&cinfo, JERR_CONVERSION_NOTIMPL);
    }
    JSAMPROW rowPointers[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        const int first = static_cast<int>(cinfo.output_scanline);
        const int count = height - first < 16 ? height - first : 16;
        for (int i = 0; i < count; ++i) {
            rowPointers[i] = reinterpret_cast<JSAMPROW>(pixels + static_cast<std::size_t>(first + i) * width);
        }
        *rows += static_cast<int>(jpeg_read_scanlines(&cinfo, rowPointers, static_cast<JDIMENSION>(count)));
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

[[noreturn]] void throwJpegError(int code) { throw Failure("JPEG error #" + std::to_string(code)); }

}  // namespace

std::unique_ptr<Picture> Picture::load(const std::string& path) {
    std::string bytes;
    // A file that no decode could hold is not read: it fails as a read would.
    switch (platform::readWholeFile(path, bytes, kDecodeMemoryBudget)) {
    case platform::ReadResult::OpenFailed: throw Failure("Cannot open file " + path);
    case platform::ReadResult::TooLarge:
    case platform::ReadResult::ReadFailed: throw Failure("Stream read error");
    case platform::ReadResult::Ok: break;
    }
    return fromBytes(std::move(bytes));
}

std::unique_ptr<Picture> Picture::fromBytes(std::string bytes) {
    auto picture = std::make_unique<Picture>();
    if (!bytes.empty()) {
        const int code = readHeader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                    &picture->width_, &picture->height_);
        if (code != 0) throwJpegError(code);
    }
    picture->file_ = std::move(bytes);
    return picture;
}

void Picture::decode() {
    if (decodeAttempted_) return;
    decodeAttempted_ = true;
    // The file's bytes are needed by nothing after this decode.
    const std::string file = std::move(file_);
    file_.clear();
    const std::uint64_t count = std::uint64_t(width_) * std::uint64_t(height_);
    if (count > kMaxPixels) throwJpegError(JERR_IMAGE_TOO_BIG);
    // Left uninitialised: only the rows decoded are ever drawn.
    pixels_.reset(new (std::nothrow) std::uint32_t[static_cast<std::size_t>(count)]);
    if (!pixels_ && count != 0) throw Failure("Out of memory");
    // libjpeg gets what the pixels leave of the budget (at least half of it).
    const auto libjpegLimit = static_cast<long>(kDecodeMemoryBudget - count * sizeof(std::uint32_t));
    const int code = decodeRows(reinterpret_cast<const unsigned char*>(file.data()), file.size(), pixels_.get(),
                                width_, height_, libjpegLimit, &decodedRows_);
    if (code != 0) throwJpegError(code);
}

}  // namespace core
