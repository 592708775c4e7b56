// How every call of the platform layer that can fail answers: a
// [[nodiscard]] std::error_code of ioCategory(), empty on success, otherwise a
// code in Windows' numbering (on POSIX: the Windows error of the same
// meaning). What a call finds (a listing, a file's bytes, a converted name)
// goes into an out-parameter, its last.
#pragma once

#include <system_error>

namespace platform {

namespace error {
// The codes the I/O error table names, the two "already exists" codes that a
// create or rename without replacing answers, and the codes of the layer's
// own refusals; every other failure keeps its Windows number.
enum Code : int {
    kNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidHandle = 6,
    kHandleEof = 38,  // a file ended before the bytes it held arrived
    kFileExists = 80,
    kDiskFull = 101,
    kAlreadyExists = 183,
    kFileTooLarge = 223,           // larger than the caller takes
    kNoUnicodeTranslation = 1113,  // text with no form in the other encoding
};
}  // namespace error

// Windows' error numbering, on both backends.
const std::error_category& ioCategory() noexcept;

namespace error {
inline std::error_code make_error_code(Code code) noexcept { return {code, ioCategory()}; }
}  // namespace error

// A test of a call's answer that reads as what it tests.
inline bool succeeded(const std::error_code& answer) noexcept { return !answer; }
inline bool failed(const std::error_code& answer) noexcept { return static_cast<bool>(answer); }

}  // namespace platform

template <>
struct std::is_error_code_enum<platform::error::Code> : std::true_type {};
