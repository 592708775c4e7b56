/*
 * Gives a system error number the text the user is shown, and builds the exception that carries
 * both.
 */
#include "core/shared/failure.h"

#include "platform/fs.h"

namespace core {

// Only the number is kept, not the category, so the code must already be in platform's numbering
// to find its text.
IoError::IoError(std::error_code code) : Failure(ioErrorText(code.value())), code_(code.value()) {}

std::string ioErrorText(int code) {
    switch (code) {
    case platform::error::kNotFound: return "File not found";
    case platform::error::kPathNotFound: return "Invalid filename";
    case platform::error::kTooManyOpenFiles: return "Too many open files";
    case platform::error::kAccessDenied: return "File access denied";
    case kShortRead: return "Read beyond end of file";
    case platform::error::kDiskFull: return "Disk full";
    case kInvalidNumber: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(code);
    }
}

}  // namespace core
