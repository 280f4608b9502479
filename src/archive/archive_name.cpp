#include "archive/archive_name.h"

#include "platform/utf8_path.h"

std::string ExtensionOf(const std::string& name) {
    // The name part as the running system splits a path: after the last
    // "/", and on Windows after the last "\" or a drive's ":" too.
    const std::string base = Utf8Of(PathFromUtf8(name).filename());
    const auto dot = base.rfind('.');
    if (dot == std::string::npos) return {};
    return base.substr(dot);
}

ArchiveName ApplyArchiveNameRule(const std::string& chosen, const std::string& defaultExt) {
    ArchiveName name{chosen, ExtensionOf(chosen), false};
    if (name.fileExt == defaultExt) {
        name.accepted = true;
    } else if (name.fileExt.empty()) {
        name.fileName += defaultExt;
        name.accepted = true;
    }
    return name;
}
