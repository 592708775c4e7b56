// What a directory entry is, for both POSIX listings.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform::posix {

// d_type answers for most file systems; links (which count as what they point
// to) and the rest need a stat.
inline bool isFolderEntry(int dirFd, const dirent* entry) {
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
    struct stat st {};
    return ::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform::posix
