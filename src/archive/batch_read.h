#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_commands.h"
#include "archive/archive_file.h"
#include "archive/archive_result.h"
#include "exchange/comportclass.h"

// The batch read: several devices of one bus, one after another on the
// exchange's open port, each into its own file FOLDER/device-NN.dat (made
// when missing), with one result per device. Every front end runs it here.

// "device-05.dat".
std::string BatchFileName(int device);

// A device list as "1,3-5,9": numbers 1 to 31 and ascending ranges, each
// number once, in the order given. Nothing when the text is no such list.
std::optional<std::vector<int>> ParseDeviceList(std::string_view text);

// What happened to one device and its file.
struct BatchDeviceResult {
    int device = 0;
    std::string path{};
    // Not read: the port was lost before its turn.
    bool skipped = false;
    // Its file was made for this read.
    bool created = false;
    // Its file was missing and could not be made: `archive` is the create's.
    bool createFailed = false;
    // The read ended with an exception of the port, whose message this is;
    // a port lost under a request (ArchiveOutcome::PortLost) has written
    // the blocks read into the file first.
    bool interrupted = false;
    std::string interruption{};
    // What the read did; for a file that could not be made, what the create did.
    ArchiveResult archive{};
    // The file made for this read was removed again: nothing came into it.
    bool removed = false;

    // The read was stopped on request at a block (ArchiveOutcome::Stopped):
    // the file took what was read.
    bool Stopped() const { return !interrupted && archive.outcome == ArchiveOutcome::Stopped; }

    // Read to the end (or to the newest stored record), the file written.
    bool Done() const {
        return !skipped && !createFailed && !interrupted &&
               (archive.outcome == ArchiveOutcome::Completed ||
                archive.outcome == ArchiveOutcome::Matched);
    }
};

// What a front end sees of a batch read as it goes.
class BatchReadListener {
  public:
    virtual ~BatchReadListener() = default;
    // Before a device's read, once its file is there (e.g. heads the log).
    virtual void DeviceStarting(int /*device*/, const std::string& /*path*/) {}
    // What hears the read of `device` as it goes. A failed request is told
    // in the device's result, not by the listener.
    virtual ReadListener& DeviceListener(int device) = 0;
    virtual void DeviceDone(const BatchDeviceResult& /*result*/) {}
    // Asked before each device: true ends the batch there. A device's read
    // stopped by its own listener (ReadListener::StopRequested) ends the
    // batch after it.
    virtual bool StopRequested() { return false; }
};

struct BatchReadResult {
    std::vector<BatchDeviceResult> devices;
    // The devices read to the end, of those asked for.
    std::size_t done = 0;
    std::size_t requested = 0;
    // The number of the device before which the listener stopped the batch.
    std::optional<int> stoppedBefore;
    // The number of the device whose read was stopped at a block.
    std::optional<int> stoppedAt;
};

// Reads `devices` into `folder` (an existing folder). Each device's
// failure is in its result; the exchange's own messages (a lost port) are
// its front end's to show or not. A file removed again and a stop are
// noted to the exchange's observer (the log).
BatchReadResult BatchRead(TComPortClass& exchange, const std::vector<int>& devices,
                          const std::string& folder, BatchReadListener& listener,
                          ArchiveFileSystem& files = SystemFileSystem());

// What became of a device, after its file: "Закончено чтение архива; …",
// "файл создан; ошибка: …"; a failure of the file with its reason, "ошибка:
// Файл архива не удается открыть: это папка, а не файл".
std::string BatchDeviceOutcome(const BatchDeviceResult& result);
// The line of one device, as the command line prints it:
// "устройство 1 → /path/device-01.dat: Закончено чтение архива; Добавлено записей: …".
std::string BatchDeviceLine(const BatchDeviceResult& result);
// "Прочитано устройств: 2 из 3", of all asked for, also when stopped early.
std::string BatchSummaryLine(const BatchReadResult& result);
// How the batch ended: "Чтение закончено", "Чтение остановлено на
// устройстве 3", "Чтение остановлено перед устройством 3".
std::string BatchEndText(const BatchReadResult& result);

// Makes the folder of a batch read when it is missing; false when it
// cannot be made. `absolute` gets its absolute name either way.
bool MakeBatchFolder(const std::string& folder, std::string* absolute);
