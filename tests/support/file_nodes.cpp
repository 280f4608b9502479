/*
 * Makes real file-system nodes with the system's own calls and tells later whether a path still
 * holds the same kind. Both functions switch over NodeKind, so a new kind needs a case in each.
 */
#include "support/file_nodes.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace {

bool WriteContent(const std::string& path, const std::vector<std::uint8_t>& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
    return static_cast<bool>(out);
}

}  // namespace

bool MakeNode(NodeKind kind, const std::string& path, const std::vector<std::uint8_t>& content) {
    switch (kind) {
        case NodeKind::Regular:
            return WriteContent(path, content);
        case NodeKind::Fifo:
            // Fails if the path is taken, whereas the regular file overwrites what is there.
            return ::mkfifo(path.c_str(), 0666) == 0;
        case NodeKind::Socket: {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The path must leave room for a closing zero, which the zeroed address supplies: with
            // the 108 bytes of Linux, 107 characters still fit.
            if (path.size() >= sizeof address.sun_path) return false;
            std::copy(path.begin(), path.end(), address.sun_path);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0) return false;
            // The name stays after the socket is closed.
            const bool bound =
                ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            return bound;
        }
        case NodeKind::Folder:
            return ::mkdir(path.c_str(), 0777) == 0;
        case NodeKind::SymlinkToNull:
            return ::symlink("/dev/null", path.c_str()) == 0;
        case NodeKind::SymlinkToFull:
            return ::symlink("/dev/full", path.c_str()) == 0;
        case NodeKind::SymlinkToRegular:
            // The target is written first, so a failure there leaves no link behind.
            return WriteContent(path + ".target", content) &&
                   ::symlink((path + ".target").c_str(), path.c_str()) == 0;
    }
    return false;
}

bool IsNodeOfKind(NodeKind kind, const std::string& path) {
    struct stat info {};
    // Looking at the link itself shows when a link has been replaced by a file of the kind it
    // pointed to.
    if (::lstat(path.c_str(), &info) != 0) return false;
    switch (kind) {
        case NodeKind::Regular:
            return S_ISREG(info.st_mode);
        case NodeKind::Fifo:
            return S_ISFIFO(info.st_mode);
        case NodeKind::Socket:
            return S_ISSOCK(info.st_mode);
        case NodeKind::Folder:
            return S_ISDIR(info.st_mode);
        case NodeKind::SymlinkToNull:
        case NodeKind::SymlinkToFull:
        case NodeKind::SymlinkToRegular:
            break;
    }
    // `info` now describes what the link points to; a dangling link gives false.
    if (!S_ISLNK(info.st_mode) || ::stat(path.c_str(), &info) != 0) return false;
    // Both device links pass with any character device, so null and full are not told apart.
    return kind == NodeKind::SymlinkToRegular ? S_ISREG(info.st_mode) : S_ISCHR(info.st_mode);
}
