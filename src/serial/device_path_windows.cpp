/*
 * Builds the wide-character path that CreateFileW is given for a port.
 */
#include "serial/device_path_windows.h"

#include "platform/wide_text.h"

std::wstring DevicePath(const std::string& port) {
    const std::string prefix = "\\\\.\\";
    return WideFromUtf8(port.rfind(prefix, 0) == 0 ? port : prefix + port);
}
