/*
 * Takes the host name from gethostname and the login from the effective user's passwd entry.
 */
#include <pwd.h>
#include <unistd.h>

#include <climits>

#include "server_history/host_identity.h"

std::string ComputerName() {
    char name[256] = {};
    // The last byte is held back, so a name that fills the buffer still ends in zero.
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "?";
    return name;
}

std::string UserName() {
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name) return entry->pw_name;
    return "?";
}
