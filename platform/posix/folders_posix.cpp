// POSIX folder listing for the picker's tree. A name beginning with "." is hidden.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folders.h"

namespace platform {

namespace {

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool passes(const char* name, bool includeHidden) {
    return !isDotOrDotDot(name) && (includeHidden || name[0] != '.');
}

// d_type answers for most file systems; links and the rest need a stat.
bool isFolderEntry(int dirFd, const dirent* entry) {
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
    struct stat st {};
    return ::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// Takes ownership of `fd`.
bool anySubFolder(int fd, bool includeHidden) {
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (passes(entry->d_name, includeHidden) && isFolderEntry(::dirfd(dir), entry)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::string childPath(const std::string& parent, const char* name) {
    std::string path = parent;
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

}  // namespace

std::vector<FolderInfo> listFolders(const std::string& path, bool includeHidden) {
    std::vector<FolderInfo> folders;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return folders;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!passes(entry->d_name, includeHidden) || !isFolderEntry(dirFd, entry)) continue;
        const int childFd = ::openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folders.push_back(FolderInfo{entry->d_name, childPath(path, entry->d_name), anySubFolder(childFd, includeHidden)});
    }
    ::closedir(dir);
    return folders;
}

bool hasSubFolders(const std::string& path, bool includeHidden) {
    return anySubFolder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), includeHidden);
}

Computer computer() { return Computer{"Computer", "/"}; }

std::vector<FolderInfo> listComputer(bool includeHidden) { return listFolders("/", includeHidden); }

}  // namespace platform
