/*
 * Takes both names from the Win32 wide-character calls and converts them to UTF-8.
 */
#include <windows.h>

#include "platform/wide_text.h"
#include "server_history/host_identity.h"

std::string ComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size) || size == 0) return "?";
    return Utf8FromWide(std::wstring(name, size));
}

std::string UserName() {
    wchar_t name[257] = {};
    DWORD size = 257;
    // On success GetUserNameW counts the terminating zero in size, so 1 means an empty name;
    // GetComputerNameW leaves the zero out.
    if (!GetUserNameW(name, &size) || size <= 1) return "?";
    return Utf8FromWide(std::wstring(name, size - 1));
}
