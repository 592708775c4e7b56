// Failures are exceptions that carry the text the user is shown.
#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace core {

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failed operation of the settings file, with an operating system code in
// platform's numbering; platform::error::kDiskFull also stands for a short write.
class IoError : public Failure {
public:
    explicit IoError(std::error_code code);
    int code() const { return code_; }

private:
    int code_;
};

// The I/O error texts. The table also has texts for a short read and for bad
// numeric input, which nothing of ours raises today: the load reports a short
// file by its result, and the record holds no numbers.
inline constexpr int kShortRead = 100;
inline constexpr int kInvalidNumber = 106;
std::string ioErrorText(int code);

}  // namespace core
