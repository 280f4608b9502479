#include "archive/batch_read.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "archive/archive_format.h"
#include "archive/archive_load.h"
#include "archive/archive_summary.h"
#include "archive/file_error_text.h"
#include "exchange/device_scan.h"
#include "platform/exception.h"
#include "platform/utf8_path.h"

namespace {

// An exception reply (codes below the exchange's own) comes from a device
// that is there, busy for now: its file is kept for the next read.
bool DeviceAnswered(std::int32_t failedCode) {
    return failedCode > kResultOk && failedCode < kResultBadReply;
}

// Removes a file made for a device from which nothing was read into it, so
// that a device that is not there leaves no empty file behind. Under the
// file's lock, and only while every slot is still empty: another command
// may have taken it meanwhile.
bool RemoveUnreadFile(ArchiveFileSystem& files, const std::string& path) {
    ArchiveFd fd(files, kNoFile);
    const std::filesystem::path name = PathFromUtf8(path);
    if (OpenArchiveFile(files, name, FileAccess::Read, FileCreation::Existing,
                        ArchiveLock::Exclusive, fd) != OpenResult::Opened) {
        return false;
    }
    ArchiveImage image;
    if (ReadArchiveImage(files, fd, &image) != LoadOutcome::Loaded) return false;
    for (const ArchiveRecord& record : image.Ring) {
        if (!(record == ArchiveRecord{})) return false;
    }
    return files.Remove(name);
}

const std::string kRemovedNote = "файл удален: в него ничего не прочитано: ";

bool ParseNumber(std::string_view text, int* value) {
    // Nine digits cannot overflow; leading zeros are allowed ("05").
    if (text.empty() || text.size() > 9) return false;
    long number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    if (number < kFirstDevice || number > kLastDevice) return false;
    *value = static_cast<int>(number);
    return true;
}

// Reads one device into its file, which exists.
void ReadDevice(TComPortClass& exchange, BatchReadListener& listener, ArchiveFileSystem& files,
                BatchDeviceResult& result) {
    listener.DeviceStarting(result.device, result.path);
    try {
        result.archive = ReadArchive({.exchange = exchange,
                                      .deviceIndex = result.device - 1,
                                      .fileName = result.path,
                                      .files = files,
                                      .listener = &listener.DeviceListener(result.device)});
        // A lost port ends the batch, once the file has taken what was read.
        if (result.archive.outcome == ArchiveOutcome::PortLost) {
            result.interrupted = true;
            result.interruption = result.archive.portFailureText;
        }
    } catch (const Exception& e) {
        // The read is abandoned, as an exception box would end it.
        result.interrupted = true;
        result.interruption = e.Message();
    }
}

// What went wrong with a device, on one line.
std::string FailureOf(const BatchDeviceResult& result) {
    if (!result.interrupted) {
        // A failure of the file says why, as the single read's status does;
        // the file is named beside it.
        const ArchiveResult& archive = result.archive;
        std::string text = ArchiveFailureText(archive);
        if (archive.fileError) {
            const FileUse use = archive.outcome == ArchiveOutcome::BackupFailed ? FileUse::NewBeside
                                                                                : FileUse::Existing;
            text += ": " + FileErrorReason(archive.fileName, archive.fileError, use);
        }
        return text;
    }
    std::string text = result.interruption;
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

}  // namespace

std::string BatchFileName(int device) {
    char name[32];
    std::snprintf(name, sizeof name, "device-%02d.dat", device);
    return name;
}

std::optional<std::vector<int>> ParseDeviceList(std::string_view text) {
    std::vector<int> list;
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const std::size_t dash = item.find('-');
        int first = 0;
        int last = 0;
        if (dash == std::string_view::npos) {
            if (!ParseNumber(item, &first)) return std::nullopt;
            last = first;
        } else if (!ParseNumber(item.substr(0, dash), &first) ||
                   !ParseNumber(item.substr(dash + 1), &last) || last < first) {
            return std::nullopt;
        }
        for (int device = first; device <= last; ++device) {
            if (std::find(list.begin(), list.end(), device) != list.end()) return std::nullopt;
            list.push_back(device);
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return list;
}

BatchReadResult BatchRead(TComPortClass& exchange, const std::vector<int>& devices,
                          const std::string& folder, BatchReadListener& listener,
                          ArchiveFileSystem& files) {
    BatchReadResult batch;
    batch.requested = devices.size();
    bool portLost = false;
    for (const int device : devices) {
        if (listener.StopRequested()) {
            batch.stoppedBefore = device;
            break;
        }
        BatchDeviceResult& result = batch.devices.emplace_back();
        result.device = device;
        result.path = Utf8Of(PathFromUtf8(folder) / BatchFileName(device));
        if (portLost) {
            result.skipped = true;
            listener.DeviceDone(result);
            continue;
        }
        std::error_code error;
        if (!std::filesystem::exists(PathFromUtf8(result.path), error)) {
            const ArchiveResult create = CreateArchive(
                {.fileName = result.path, .files = files, .log = exchange.Observer()});
            result.created = create.outcome == ArchiveOutcome::Created;
            result.createFailed = !result.created;
            if (result.createFailed) result.archive = create;
        }
        if (!result.createFailed) ReadDevice(exchange, listener, files, result);
        portLost = result.interrupted;

        // A stopped read, like a failed one or one whose port was lost,
        // wrote what it got; one that raised anything else wrote nothing.
        const bool cutShort =
            ReadCutShort(result.archive) || result.archive.outcome == ArchiveOutcome::Stopped;
        const bool nothingRead = (result.interrupted && !WroteArchiveFile(result.archive)) ||
                                 (cutShort && result.archive.newestAppendedSlot < 0 &&
                                  !DeviceAnswered(result.archive.exchangeCode));
        if (!result.Done()) {
            result.removed = result.created && nothingRead && RemoveUnreadFile(files, result.path);
        }
        if (result.removed) NoteToObserver(exchange.Observer(), kRemovedNote + result.path);
        if (result.Stopped()) {
            batch.stoppedAt = device;
            NoteToObserver(exchange.Observer(),
                           "чтение остановлено по запросу, прочитано блоков: " +
                               std::to_string(result.archive.blocksRead));
        }
        if (result.Done()) ++batch.done;
        listener.DeviceDone(result);
    }
    if (batch.stoppedBefore) {
        NoteToObserver(exchange.Observer(),
                       "чтение нескольких устройств остановлено перед "
                       "устройством " +
                           std::to_string(*batch.stoppedBefore));
    }
    return batch;
}

std::string BatchDeviceLine(const BatchDeviceResult& result) {
    return "устройство " + std::to_string(result.device) + " → " + result.path + ": " +
           BatchDeviceOutcome(result);
}

std::string BatchDeviceOutcome(const BatchDeviceResult& result) {
    std::string line;
    if (result.skipped) return line + "не прочитано: COM-порт отключен";
    if (result.created) line += "файл создан; ";
    const std::string backup =
        result.archive.backupPath.empty() ? "" : "; " + BackupText(result.archive.backupPath);
    const std::string appended = AppendedRecordsText(SummarizeAppended(result.archive));
    const std::optional<HistoryUpdate>& history = result.archive.history;
    const std::string historyNote = history && !HistoryNotUpdatedText(*history).empty()
                                        ? "; " + HistoryNotUpdatedText(*history)
                                        : "";
    if (result.Done()) return line + kArchiveReadDoneText + "; " + appended + backup + historyNote;
    // A stopped read took what it read, as the single read does.
    if (result.Stopped()) {
        return line + FailureOf(result) + "; " + appended + backup + historyNote +
               (result.removed ? "; файл удален: в него ничего не прочитано" : "");
    }
    // A read cut short still keeps the blocks it had: say where it stopped
    // and what the file took, as the single read does.
    const bool cutShort = ReadCutShort(result.archive);
    const std::string stopPoint = cutShort && result.archive.blocksRead > 0
                                      ? "; чтение " + ReadStopPointText(result.archive)
                                      : "";
    const bool written = cutShort && result.archive.appended > 0;
    return line + "ошибка: " + FailureOf(result) + stopPoint + (written ? "; " + appended : "") +
           backup + historyNote +
           (result.removed ? "; файл удален: в него ничего не прочитано" : "");
}

std::string BatchSummaryLine(const BatchReadResult& result) {
    return "Прочитано устройств: " + std::to_string(result.done) + " из " +
           std::to_string(result.requested);
}

std::string BatchEndText(const BatchReadResult& result) {
    if (result.stoppedAt) {
        return "Чтение остановлено на устройстве " + std::to_string(*result.stoppedAt);
    }
    if (result.stoppedBefore) {
        return "Чтение остановлено перед устройством " + std::to_string(*result.stoppedBefore);
    }
    return "Чтение закончено";
}

bool MakeBatchFolder(const std::string& folder, std::string* absolute) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(PathFromUtf8(folder), error);
    *absolute = Utf8Of(path);
    std::filesystem::create_directories(path, error);
    return !error && std::filesystem::is_directory(path);
}
