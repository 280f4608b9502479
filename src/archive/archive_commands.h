#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "archive/archive_file.h"
#include "archive/archive_result.h"
#include "exchange/comportclass.h"
#include "exchange/exchange_observer.h"
#include "platform/clock.h"

// The two archive commands, taking what they work on and returning what
// they did (archive_result.h). They ask no one and show nothing: the front
// ends choose the file, ask before a file is recreated, and tell the
// result.

// What a front end hears of a read as it goes, on the thread that runs it.
class ReadListener {
  public:
    virtual ~ReadListener() = default;
    // The file is loaded; at most `blocks` blocks will be asked for.
    virtual void ReadingStarts(int blocks) { static_cast<void>(blocks); }
    // Block `block` (1 to 64) is asked for now.
    virtual void BlockAsked(int block) { static_cast<void>(block); }
    // The request of a block failed with the exchange result code `code`:
    // the read ends there and writes back the blocks it got. Told while the
    // read still holds the file, before the write-back.
    virtual void RequestFailed(std::int32_t code) { static_cast<void>(code); }
    // Asked before each block after the first: true ends the read there
    // (ArchiveOutcome::Stopped), as a failed request would.
    virtual bool StopRequested() { return false; }
};

// A read of one device's archive into one archive file.
struct ReadRequest {
    TComPortClass& exchange;
    // The device's number minus one (0 to 30): its address on the wire is
    // deviceIndex + 1.
    std::int32_t deviceIndex = 0;
    // The archive file, with its extension: the name rule is the caller's
    // (ApplyArchiveNameRule).
    std::string fileName{};
    ArchiveFileSystem& files = SystemFileSystem();
    ReadListener* listener = nullptr;
    // The moment whose date gives the records their years in the history;
    // the system's clock when none is given.
    Clock* clock = nullptr;
};

// The read command: reads the device's archive block by block and merges it
// into the file, which it holds from the load to the write-back. A filled
// file in which the newest stored record was not found in any block, while
// it held some valid record, is first kept beside itself (KeepBackupCopy),
// and the copy noted to the exchange's observer. An exception of the
// serial port component under a request ends the block loop as a failed
// request does (ArchiveOutcome::PortLost): the file is written back with
// the blocks read and the exception kept in the result, for the front end
// to show as the component's own. Once the file is written, the ring's valid records go into the
// history beside it (AddReadToHistory); a history that cannot take them
// costs the read nothing, its reason is noted to the exchange's observer
// and kept in the result.
ArchiveResult ReadArchive(const ReadRequest& request);

struct CreateRequest {
    std::string fileName{};
    // Asked when the file is there, once the test for it has released it:
    // true makes it anew, false keeps it (ArchiveOutcome::Declined). Without
    // it an existing file is kept unasked (ArchiveOutcome::Exists).
    std::function<bool()> confirmReplace{};
    ArchiveFileSystem& files = SystemFileSystem();
    // Where a backup kept is noted (the exchange log); none by default.
    ExchangeObserver* log = nullptr;
};

// The create command: makes a never-filled archive file. An existing
// archive file that holds a valid record is first kept beside itself
// (KeepBackupCopy).
ArchiveResult CreateArchive(const CreateRequest& request);
