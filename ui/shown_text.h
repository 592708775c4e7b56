// Text between the file system's narrow strings (the platform's own encoding)
// and what the windows show.
#pragma once

#include <QString>

#include <string>

namespace text {

inline QString fromNative(const std::string& bytes) {
    // Every narrow encoding of the platforms (UTF-8, the ANSI code pages)
    // reads ASCII as ASCII, and most names are ASCII: Latin-1 turns them into
    // text without the system converter's cost (about 4x).
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) return QString::fromLocal8Bit(bytes);
    }
    return QString::fromLatin1(bytes);
}

inline std::string toNative(const QString& shown) { return shown.toLocal8Bit().toStdString(); }

}  // namespace text
