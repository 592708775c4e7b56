// Failures are exceptions that carry the text the user is shown.
#pragma once

#include <stdexcept>
#include <string>

namespace core {

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failed operation of the settings file: an operating system code, or 100
// (short read) and 101 (short write) of the record layer.
class IoError : public Failure {
public:
    explicit IoError(int code);
    int code() const { return code_; }

private:
    int code_;
};

std::string ioErrorText(int code);

}  // namespace core
