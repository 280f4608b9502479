// The serial port's failures on POSIX, by errno, in the user's words.
#include <cerrno>
#include <string>

#include "serial/serial_line.h"

// Looks up the user's wording for an errno value and appends the number, which tells apart codes
// that share a text, such as EACCES and EPERM.
std::string ComPortErrorText(int errorCode) {
    struct Entry {
        int code;
        const char* text;
    };
    // Each code appears once, so the order of rows does not affect the result and a new code needs
    // just a row of its own.
    static constexpr Entry kTexts[] = {
        {EIO, "устройство отключено"},
        {ENXIO, "устройство отсутствует"},
        {ENODEV, "нет такого устройства"},
        {ENOENT, "порт не найден"},
        {ENOTDIR, "порт не найден"},
        {EACCES, "нет прав доступа к порту"},
        {EPERM, "нет прав доступа к порту"},
        {EROFS, "нет прав доступа к порту"},
        {EBUSY, "порт занят другой программой"},
        {EAGAIN, "порт временно недоступен"},
        {EINTR, "операция прервана"},
        {EBADF, "порт закрыт"},
        {ENOTTY, "устройство не является последовательным портом"},
        {EINVAL, "порт не поддерживает эти настройки"},
        {EISDIR, "указан каталог, а не порт"},
        {EMFILE, "открыто слишком много файлов"},
        {ENFILE, "открыто слишком много файлов"},
        {ENOMEM, "недостаточно памяти"},
    };
    for (const Entry& entry : kTexts) {
        if (entry.code == errorCode) {
            return std::string(entry.text) + " (ошибка " + std::to_string(errorCode) + ")";
        }
    }
    // A code without a row still reaches the user as its number, so the result is never empty.
    return "системная ошибка " + std::to_string(errorCode);
}
