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

// Our words for an error, and whether the system's text says more than
// they do and follows them in parentheses ("нет места на диске (Disk quota
// exceeded)"). Words that say it all stand alone: "(No such file or
// directory)" after "папка не существует" only repeats it in English.
// Empty words for an error that the system's text tells as well as we
// could.
struct OurWords {
    std::string words;
    bool systemAdds = false;
};

OurWords WordsFor(const fs::path& path, int code, FileUse use) {
    // The same error under two names on some systems.
    if (code == EWOULDBLOCK) code = EAGAIN;
    switch (code) {
        case ENOENT:
            if (use == FileUse::Existing && FolderExists(path)) return {"файл не существует"};
            return {"папка не существует"};
        case ENOTDIR:
            return {"папка не существует"};
        case EACCES:
        case EPERM: {
            // "Operation not permitted" is not the plain lack of a right.
            const bool adds = code == EPERM;
            if (use == FileUse::NewBeside || !FileExists(path)) {
                return {"нет доступа к папке", adds};
            }
            return {OwnerMayWrite(path) ? "нет доступа к файлу" : "файл только для чтения", adds};
        }
        case EROFS:
            return {"диск только для чтения"};
        case ENOSPC:
            return {"нет места на диске"};
#ifdef EDQUOT
        case EDQUOT:
            // A quota, not a full disk.
            return {"нет места на диске", true};
#endif
        case EAGAIN:
        case EBUSY:
            return {"файл занят другой программой"};
#ifdef ETXTBSY
        case ETXTBSY:
            return {"файл занят другой программой", true};
#endif
        case EISDIR:
            return {"это папка, а не файл"};
        case ENAMETOOLONG:
            return {"слишком длинное имя файла"};
        case EMFILE:
        case ENFILE:
            // Whether this program or the whole system has too many.
            return {"открыто слишком много файлов", true};
        case EIO:
            return {"ошибка чтения или записи диска"};
        default:
            return {};
    }
}

}  // namespace

std::string FileErrorReason(const std::string& path, std::error_code error, FileUse use) {
    if (!error) return {};
    const std::string system = error.message();
    const OurWords ours = WordsFor(PathFromUtf8(path), error.value(), use);
    if (ours.words.empty()) return system;
    if (!ours.systemAdds) return ours.words;
    return ours.words + " (" + system + ")";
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
