#include "archive/file_error_text.h"

#include <cerrno>
#include <filesystem>

#include "platform/utf8_path.h"

namespace {

namespace fs = std::filesystem;

bool FolderExists(const fs::path& path) {
    std::error_code ignored;
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    return fs::is_directory(folder, ignored);
}

bool FileExists(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

// Whether the file's own permissions let its owner write it; on Windows,
// whether its read-only attribute is clear.
bool OwnerMayWrite(const fs::path& path) {
    std::error_code ignored;
    const fs::file_status status = fs::status(path, ignored);
    return (status.permissions() & fs::perms::owner_write) != fs::perms::none;
}

// Our words for an error, empty for one that the system's text tells as
// well as we could.
std::string WordsFor(const fs::path& path, int code, FileUse use) {
    // The same error under two names on some systems.
    if (code == EWOULDBLOCK) code = EAGAIN;
    switch (code) {
        case ENOENT:
            if (use == FileUse::Existing && FolderExists(path)) return "файл не существует";
            return "папка не существует";
        case ENOTDIR:
            return "папка не существует";
        case EACCES:
        case EPERM:
            if (use == FileUse::NewBeside || !FileExists(path)) return "нет доступа к папке";
            return OwnerMayWrite(path) ? "нет доступа к файлу" : "файл только для чтения";
        case EROFS:
            return "диск только для чтения";
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return "нет места на диске";
        case EAGAIN:
        case EBUSY:
#ifdef ETXTBSY
        case ETXTBSY:
#endif
            return "файл занят другой программой";
        case EISDIR:
            return "это папка, а не файл";
        case ENAMETOOLONG:
            return "слишком длинное имя файла";
        case EMFILE:
        case ENFILE:
            return "открыто слишком много файлов";
        case EIO:
            return "ошибка чтения или записи диска";
        default:
            return {};
    }
}

}  // namespace

std::string FileErrorReason(const std::string& path, std::error_code error, FileUse use) {
    if (!error) return {};
    const std::string system = error.message();
    const std::string words = WordsFor(PathFromUtf8(path), error.value(), use);
    if (words.empty()) return system;
    return words + " (" + system + ")";
}

std::string FileErrorText(const std::string& path, std::error_code error, FileUse use) {
    const std::string reason = FileErrorReason(path, error, use);
    return reason.empty() ? path : path + ": " + reason;
}

bool IsMissingFile(const std::string& path, std::error_code error) {
    return error.value() == ENOENT && FolderExists(PathFromUtf8(path));
}

std::string FileErrorText(const std::string& path, int error, FileUse use) {
    return FileErrorText(path, std::error_code(error, std::generic_category()), use);
}
