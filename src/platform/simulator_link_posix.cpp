/*
 * Names the user's link folder and checks its type, owner and write permissions.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/simulator_link.h"

std::string SimulatorLinkDir() { return "/tmp/orbi3-sim-" + std::to_string(::getuid()); }

bool IsPrivateFolder(const std::string& folder) {
    struct stat st {};
    // lstat does not follow a link, so a link to a folder fails the S_ISDIR test.
    if (::lstat(folder.c_str(), &st) != 0) return false;
    // Mode 0755 passes, while 0775 fails on the group's write bit.
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0022) == 0;
}
