// Text between the file system's narrow strings (the platform's own encoding)
// and what the windows show.
#pragma once

#include <QString>

#include <string>

namespace text {

inline QString fromNative(const std::string& bytes) { return QString::fromLocal8Bit(bytes); }

inline std::string toNative(const QString& shown) { return shown.toLocal8Bit().toStdString(); }

}  // namespace text
