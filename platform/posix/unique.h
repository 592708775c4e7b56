// Owners of POSIX handles: closed on every path out, exceptions included.
#pragma once

#include <dirent.h>

#include <memory>

#include "platform/posix/unique_fd.h"

namespace platform::posix {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

}  // namespace platform::posix
