#include "core/picture/picture.h"

// jpeglib.h needs size_t and FILE declared first.
#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "core/shared/failure.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace core {

namespace {

// libjpeg reports errors by calling error_exit, which must not return: we
// longjmp back to the function that set the jump, which holds no C++ objects.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

extern "C" void jumpOnError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }

extern "C" void ignoreMessage(j_common_ptr) {}

// 0xffRRGGBB words in native byte order.
constexpr J_COLOR_SPACE kWordColorSpace = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;

// One pass of libjpeg over a file's bytes: the header only, or the whole picture into `pixels` (width * height words, sized from an
// earlier header read), with `rows` counting the rows done. libjpeg may
// allocate `memoryLimit` bytes for a decode; a whole-image buffer beyond that
// fails with JERR_NO_BACKING_STORE.
struct JpegPass {
    bool headerOnly = true;
    const unsigned char* data = nullptr;
    unsigned long size = 0;
    int width = 0;
    int height = 0;
    std::uint32_t* pixels = nullptr;
    long memoryLimit = 0;
    int rows = 0;
};

// Returns 0 or libjpeg's message code. Holds no C++ objects: libjpeg's errors
// longjmp out of it.
int runPass(JpegPass* pass) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jumpOnError;
    err.pub.output_message = ignoreMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return err.pub.msg_code;
    }
    jpeg_create_decompress(&cinfo);
    if (!pass->headerOnly) cinfo.mem->max_memory_to_use = pass->memoryLimit;
    jpeg_mem_src(&cinfo, pass->data, pass->size);
    jpeg_read_header(&cinfo, TRUE);
    if (pass->headerOnly) {
        pass->width = static_cast<int>(cinfo.image_width);
        pass->height = static_cast<int>(cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    cinfo.out_color_space = kWordColorSpace;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    jpeg_start_decompress(&cinfo);
    // The buffer was sized from the header: never write past it.
    if (static_cast<int>(cinfo.output_width) != pass->width || static_cast<int>(cinfo.output_height) != pass->height ||
        cinfo.output_components != 4) {
        ERREXIT(&cinfo, JERR_CONVERSION_NOTIMPL);
    }
    JSAMPROW rowPointers[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        const int first = static_cast<int>(cinfo.output_scanline);
        const int count = pass->height - first < 16 ? pass->height - first : 16;
        for (int i = 0; i < count; ++i) {
            rowPointers[i] =
                reinterpret_cast<JSAMPROW>(pass->pixels + static_cast<std::size_t>(first + i) * pass->width);
        }
        pass->rows += static_cast<int>(jpeg_read_scanlines(&cinfo, rowPointers, static_cast<JDIMENSION>(count)));
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

[[noreturn]] void throwJpegError(int code) { throw Failure("JPEG error #" + std::to_string(code)); }

}  // namespace

std::unique_ptr<Picture> Picture::load(const std::string& path) {
    platform::File file;
    if (platform::failed(file.open(path, platform::File::Mode::ReadOnly))) throw Failure("Cannot open file " + path);
    std::string bytes;
    // A file that no decode could hold is not read: it fails as a read would.
    if (platform::failed(file.readAll(kDecodeMemoryBudget, bytes))) throw Failure("Stream read error");
    return fromBytes(std::move(bytes));
}

std::unique_ptr<Picture> Picture::fromBytes(std::string bytes) {
    auto picture = std::make_unique<Picture>();
    if (!bytes.empty()) {
        JpegPass header;
        header.data = reinterpret_cast<const unsigned char*>(bytes.data());
        header.size = bytes.size();
        if (const int code = runPass(&header)) throwJpegError(code);
        picture->width_ = header.width;
        picture->height_ = header.height;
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
    platform::preferLargePages(pixels_.get(), static_cast<std::size_t>(count) * sizeof(std::uint32_t));
    // libjpeg gets what the pixels leave of the budget (at least half of it).
    const auto libjpegLimit = static_cast<long>(kDecodeMemoryBudget - count * sizeof(std::uint32_t));
    JpegPass decode;
    decode.headerOnly = false;
    decode.data = reinterpret_cast<const unsigned char*>(file.data());
    decode.size = file.size();
    decode.width = width_;
    decode.height = height_;
    decode.pixels = pixels_.get();
    decode.memoryLimit = libjpegLimit;
    const int code = runPass(&decode);
    decodedRows_ = decode.rows;
    if (code != 0) throwJpegError(code);
}

}  // namespace core
