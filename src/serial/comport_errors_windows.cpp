// The serial port's failures on Windows, by GetLastError, in the user's
// words. A pulled USB adapter shows as any of several errors, depending on
// the driver and on what the port was doing at that moment.
#include <windows.h>

#include <string>

#include "serial/serial_line.h"

std::string ComPortErrorText(int errorCode) {
    struct Entry {
        DWORD code;
        const char* text;
    };
    static constexpr Entry kTexts[] = {
        {ERROR_FILE_NOT_FOUND, "порт не найден"},
        {ERROR_PATH_NOT_FOUND, "порт не найден"},
        {ERROR_INVALID_NAME, "порт не найден"},
        {ERROR_DEV_NOT_EXIST, "устройство отсутствует"},
        {ERROR_ACCESS_DENIED, "порт занят другой программой"},
        {ERROR_SHARING_VIOLATION, "порт занят другой программой"},
        {ERROR_BUSY, "порт занят другой программой"},
        {ERROR_INVALID_HANDLE, "порт закрыт"},
        {ERROR_GEN_FAILURE, "устройство отключено"},
        {ERROR_DEVICE_REMOVED, "устройство отключено"},
        {ERROR_BAD_COMMAND, "устройство отключено"},
        {ERROR_NOT_READY, "устройство отключено"},
        {ERROR_OPERATION_ABORTED, "операция прервана: устройство отключено"},
        {ERROR_INVALID_PARAMETER, "порт не поддерживает эти настройки"},
        {ERROR_NOT_SUPPORTED, "устройство не является последовательным портом"},
        {ERROR_INVALID_FUNCTION, "устройство не является последовательным портом"},
        {ERROR_SEM_TIMEOUT, "истекло время ожидания порта"},
        {ERROR_TOO_MANY_OPEN_FILES, "открыто слишком много файлов"},
        {ERROR_NOT_ENOUGH_MEMORY, "недостаточно памяти"},
        {ERROR_OUTOFMEMORY, "недостаточно памяти"},
        {ERROR_NO_SYSTEM_RESOURCES, "недостаточно системных ресурсов"},
    };
    for (const Entry& entry : kTexts) {
        if (static_cast<int>(entry.code) == errorCode) {
            return std::string(entry.text) + " (ошибка " + std::to_string(errorCode) + ")";
        }
    }
    return "системная ошибка " + std::to_string(errorCode);
}
