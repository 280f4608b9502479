#include "archive/archive_name.h"

std::string ExtensionOf(const std::string& name) {
    const auto slash = name.rfind('/');
    const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return {};
    return name.substr(dot);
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
