// The words in which every front end tells how an archive command ended:
// the sentence of the window's status line and of orbi3-cli, the failure
// of a batch read's device, and the messages that end a command in the
// window's boxes.
#include "archive/archive_result.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "archive/archive_format.h"

namespace {

using Kind = ArchiveNotice::Kind;
using Notices = std::vector<ArchiveNotice>;

const char* const kFile = "/home/user/arch.dat";

// The plainest result of a command. Other fields keep their defaults, and the table leans on that:
// with no device set the failure text says device 1, and with nothing appended the sentence counts
// 0 records.
ArchiveResult ResultOf(ArchiveCommand command, ArchiveOutcome outcome) {
    ArchiveResult result;
    result.command = command;
    result.outcome = outcome;
    result.fileName = kFile;
    return result;
}

const char* const kCopy = "/home/user/arch.dat.20261216-235813.bak";
const char* const kOwnCopy = "/home/user/arch.dat.20270102-120000.bak";

// Fills in what goes with the outcome. The own copy's path is set for Restored alone. CopyFailed
// gets generic error 2, ENOENT, and it is this error that makes the text say that the copy cannot
// be opened.
ArchiveResult RestoreOf(ArchiveOutcome outcome) {
    ArchiveResult result = ResultOf(ArchiveCommand::Restore, outcome);
    result.copyPath = kCopy;
    if (outcome == ArchiveOutcome::Restored) result.backupPath = kOwnCopy;
    if (outcome == ArchiveOutcome::CopyFailed) result.fileError = {2, std::generic_category()};
    return result;
}

// A read whose records 1 and 2 of the ring it brought in, the newer in slot 2.
ArchiveResult ReadThatTookTwo(ArchiveOutcome outcome) {
    ArchiveResult result = ResultOf(ArchiveCommand::Read, outcome);
    // Offset 24 is slot 3 at eight bytes a record, so the newest record is in slot 2. The span
    // told in kTook follows from that: two appended records ending in slot 2 begin in slot 1.
    result.image.NextWriteOffset = 24;
    // Bytes 2 to 6 are second, minute, hour, day and month: 7, 5, 5, 3, 12 reads as 05:05:07
    // 03.12, and the next line's 0, 0, 12, 15, 6 as 12:00:00 15.06.
    result.image.Ring[1] = {0x10, 0x20, 7, 5, 5, 3, 12, 0};
    result.image.Ring[2] = {0x10, 0x20, 0, 0, 12, 15, 6, 0};
    result.appended = 2;
    result.newestAppendedSlot = 2;
    return result;
}

// One result and what four functions must make of it. The answers are independent: a read whose
// exchange failed has a failure text, yet ends with the usual message and counts as having written
// the file.
struct TextCase {
    const char* name;
    ArchiveResult result;
    std::string sentence;  // ArchiveOutcomeText
    std::string failure;   // ArchiveFailureText
    Notices notices;       // ArchiveEndNotices
    bool wrote;            // WroteArchiveFile
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

const std::string kTook =
    std::string("Добавлено записей: 2, с 05:05:07 03.12 по 12:00:00 15.06, файл ") + kFile;
// A message with no title. It ends a completed read, and also one that was stopped or broken off
// by a failed exchange.
const ArchiveNotice kReadDone{Kind::Message, "", "Закончено чтение архива"};

// Three numbers here are told in another form: deviceIndex 2 becomes device 3, one block read
// becomes a break at block 2 of 64, and exchangeCode 6 becomes the words about a database being
// written.
ArchiveResult ExchangeFailedRead() {
    ArchiveResult result = ReadThatTookTwo(ArchiveOutcome::ExchangeFailed);
    result.deviceIndex = 2;
    result.portName = "COM4";
    result.exchangeCode = 6;
    result.blocksRead = 1;
    return result;
}

const char* const kLostPortText = "Чтение из порта COM4: устройство отключено (ошибка 5)";

// A read whose port failed under the request of block 20.
ArchiveResult PortLostRead() {
    // The port's text is used twice: as the whole failure text, and in the sentence after the
    // block count.
    ArchiveResult result = ReadThatTookTwo(ArchiveOutcome::PortLost);
    result.portName = "COM4";
    result.blocksRead = 19;
    result.portFailureText = kLostPortText;
    return result;
}

// A filled file whose newest record the read had not come to: the blocks
// read were not added.
ArchiveResult FilledReadCutShort(ArchiveOutcome outcome) {
    // appended stays 0 although blocks were read, which sets this apart from ExchangeFailedRead:
    // there two records were added, and the sentence has no clause about records left out.
    ArchiveResult result = ResultOf(ArchiveCommand::Read, outcome);
    result.image.NextWriteOffset = 24;
    result.portName = "COM4";
    // The cause goes in the field that fits the outcome, a code for a failed exchange or a text
    // for a lost port, and the other stays zero or empty.
    result.exchangeCode = outcome == ArchiveOutcome::ExchangeFailed ? 6 : 0;
    result.portFailureText = outcome == ArchiveOutcome::PortLost ? kLostPortText : "";
    result.blocksRead = 3;
    return result;
}

// Begins with its own separator, because it is joined straight on to what precedes it: the block
// count after a failed exchange, the port's text after a lost port. The count of added records
// follows on a new line.
const std::string kNotAdded =
    "; прочитанные записи не добавлены: чтение не дошло до последней записи файла";

std::vector<TextCase> TextCases() {
    using O = ArchiveOutcome;
    const ArchiveCommand read = ArchiveCommand::Read;
    const ArchiveCommand create = ArchiveCommand::Create;
    // The box title depends on the command, not on the outcome: Busy gives the same words under
    // one of these three titles, for a read, a create or a restore.
    const std::string open = "Открытие файла архива";
    const std::string creating = "Создание файла";
    const std::string restoring = "Восстановление файла архива";
    // The same outcome as RestoreCopyCannotOpen, but with the error cleared: a damaged copy has no
    // system error to give, and the words change from "cannot be opened" to "damaged".
    ArchiveResult damagedCopy = RestoreOf(O::CopyFailed);
    damagedCopy.fileError = {};
    // Where a command failed on a file, the sentence is the failure text, a colon and the path:
    // NotACopy and CopyFailed name the copy, Declined and Busy the archive file. An empty failure
    // text goes with success or with a cancelled choice of file. Cancelled, Declined, Exists and
    // PortLost give no box. A read that fails to write gives two boxes in order, the end of the
    // read and then the error, and counts as not written although its result tells of two appended
    // records.
    return {
        {"Restored",
         RestoreOf(O::Restored),
         std::string("Файл архива ") + kFile + " восстановлен из копии " + kCopy +
             "; прежний файл сохранен как " + kOwnCopy,
         "",
         {{Kind::Information, restoring,
           std::string("Файл архива ") + kFile + " восстановлен из копии " + kCopy +
               "; прежний файл сохранен как " + kOwnCopy}},
         true},
        {"RestoreNotACopy",
         RestoreOf(O::NotACopy),
         std::string("Файл не является копией файла архива (ИМЯ.dat.ГГГГММДД-ЧЧММСС.bak): ") +
             kCopy,
         "Файл не является копией файла архива (ИМЯ.dat.ГГГГММДД-ЧЧММСС.bak)",
         {{Kind::Warning, restoring,
           "Файл не является копией файла архива (ИМЯ.dat.ГГГГММДД-ЧЧММСС.bak)"}},
         false},
        {"RestoreCopyCannotOpen",
         RestoreOf(O::CopyFailed),
         std::string("Копию файла архива не удается открыть: ") + kCopy,
         "Копию файла архива не удается открыть",
         {{Kind::Warning, restoring, "Копию файла архива не удается открыть"}},
         false},
        {"RestoreCopyDamaged",
         damagedCopy,
         std::string("Копия файла архива повреждена: ") + kCopy,
         "Копия файла архива повреждена",
         {{Kind::Warning, restoring, "Копия файла архива повреждена"}},
         false},
        {"RestoreDeclined",
         RestoreOf(O::Declined),
         std::string("Файл архива не восстановлен из копии: ") + kFile,
         "Файл архива не восстановлен из копии",
         {},
         false},
        {"RestoreBusy",
         RestoreOf(O::Busy),
         std::string("Файл архива занят другой программой: ") + kFile,
         "Файл архива занят другой программой",
         {{Kind::Warning, restoring, "Файл архива занят другой программой"}},
         false},
        {"ReadCancelled",
         ResultOf(read, O::Cancelled),
         "Чтение архива отменено: файл не выбран",
         "",
         {},
         false},
        {"ReadCompleted", ReadThatTookTwo(O::Completed), kTook, "", {kReadDone}, true},
        {"ReadMatchedNothingNew",
         ResultOf(read, O::Matched),
         std::string("Добавлено записей: 0, файл ") + kFile,
         "",
         {kReadDone},
         true},
        // The exchange's message came earlier, while the file was held; the
        // end says what the file took all the same.
        {"ReadExchangeFailed",
         ExchangeFailedRead(),
         "Чтение архива прервано на блоке 2 из 64 (прочитано блоков: 1)\n" + kTook,
         "устройство 3 COM4 Идет запись базы данных. Ждите.",
         {kReadDone},
         true},
        {"ReadExchangeFailedInAFilledFile",
         FilledReadCutShort(O::ExchangeFailed),
         "Чтение архива прервано на блоке 4 из 64 (прочитано блоков: 3)" + kNotAdded +
             "\nДобавлено записей: 0, файл " + kFile,
         "устройство 1 COM4 Идет запись базы данных. Ждите.",
         {kReadDone},
         true},
        // The port's exception comes in the application's box, after the
        // file took what was read: no box of the command's own.
        {"ReadPortLost",
         PortLostRead(),
         std::string("Чтение архива прервано на блоке 20 из 64 (прочитано блоков: 19): ") +
             kLostPortText + "\n" + kTook,
         kLostPortText,
         {},
         true},
        {"ReadPortLostInAFilledFile",
         FilledReadCutShort(O::PortLost),
         std::string("Чтение архива прервано на блоке 4 из 64 (прочитано блоков: 3): ") +
             kLostPortText + kNotAdded + "\nДобавлено записей: 0, файл " + kFile,
         kLostPortText,
         {},
         true},
        {"ReadStopped",
         ReadThatTookTwo(O::Stopped),
         kTook,
         "Чтение архива остановлено",
         {kReadDone},
         true},
        {"ReadOpenFailed",
         ResultOf(read, O::OpenFailed),
         std::string("Файл архива не удается открыть: ") + kFile,
         "Файл архива не удается открыть",
         {{Kind::Message, "", "Файл архива не удается открыть"}},
         false},
        {"ReadDamaged",
         ResultOf(read, O::Damaged),
         std::string("Файл архива поврежден: ") + kFile,
         "Файл архива поврежден",
         {{Kind::Warning, open, "Файл архива поврежден"}},
         false},
        {"ReadBusy",
         ResultOf(read, O::Busy),
         std::string("Файл архива занят другой программой: ") + kFile,
         "Файл архива занят другой программой",
         {{Kind::Warning, open, "Файл архива занят другой программой"}},
         false},
        {"ReadWriteFailed",
         ReadThatTookTwo(O::WriteFailed),
         std::string("Файл архива не удается записать: ") + kFile,
         "Файл архива не удается записать",
         {kReadDone, {Kind::Error, "Ошибка", "Файл архива не удается записать"}},
         false},
        {"ReadBackupFailed",
         ResultOf(read, O::BackupFailed),
         std::string("Копию файла архива не удается записать, файл не изменен: ") + kFile,
         "Копию файла архива не удается записать, файл не изменен",
         {{Kind::Error, open, kReadBackupFailedText}},
         false},
        {"CreateCancelled",
         ResultOf(create, O::Cancelled),
         "Создание файла архива отменено: файл не выбран",
         "",
         {},
         false},
        {"Created",
         ResultOf(create, O::Created),
         std::string("Создан файл архива ") + kFile,
         "",
         {{Kind::Information, "Подтверждение", std::string("Создан файл архива ") + kFile}},
         true},
        {"CreateExists",
         ResultOf(create, O::Exists),
         std::string("Файл с таким именем существует: ") + kFile,
         "Файл с таким именем существует",
         {},
         false},
        {"CreateDeclined",
         ResultOf(create, O::Declined),
         std::string("Файл архива не создан заново: ") + kFile,
         "Файл архива не создан заново",
         {},
         false},
        {"CreateFailed",
         ResultOf(create, O::CreateFailed),
         std::string("Файл архива не удается создать: ") + kFile,
         "Файл архива не удается создать",
         {{Kind::Warning, creating, "Файл архива не удается создать"}},
         false},
        {"CreateBusy",
         ResultOf(create, O::Busy),
         std::string("Файл архива занят другой программой: ") + kFile,
         "Файл архива занят другой программой",
         {{Kind::Warning, creating, "Файл архива занят другой программой"}},
         false},
        {"CreateWriteFailed",
         ResultOf(create, O::WriteFailed),
         std::string("Файл архива не удается записать: ") + kFile,
         "Файл архива не удается записать",
         {{Kind::Error, "Ошибка", "Файл архива не удается записать"}},
         false},
        {"CreateBackupFailed",
         ResultOf(create, O::BackupFailed),
         std::string("Копию файла архива не удается записать, файл не изменен: ") + kFile,
         "Копию файла архива не удается записать, файл не изменен",
         {{Kind::Error, creating, kCreateBackupFailedText}},
         false},
    };
}

class ResultWords : public ::testing::TestWithParam<TextCase> {};

TEST_P(ResultWords, AreTheSameForEveryFrontEnd) {
    const TextCase& c = GetParam();
    EXPECT_EQ(ArchiveOutcomeText(c.result), c.sentence);
    EXPECT_EQ(ArchiveFailureText(c.result), c.failure);
    // The lists are compared whole, so the number of boxes and their order count as well as their
    // words.
    EXPECT_EQ(ArchiveEndNotices(c.result), c.notices);
    // True does not mean that records were added: Matched, and a read of a filled file cut short,
    // add none and still give true.
    EXPECT_EQ(WroteArchiveFile(c.result), c.wrote);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ResultWords, ::testing::ValuesIn(TextCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain TEST can share its suite name with the fixture above, because the parameterised suite
// runs under its prefix, as Outcomes/ResultWords.
TEST(ResultWords, AFailureIsOneLine) {
    // The exchange's messages and the backup's box may run over lines; a
    // table cell and a line of orbi3-cli take them on one.
    for (const std::int32_t code : {1, 6, 128, 129, 130, 131, 132, 256}) {
        ArchiveResult result = ResultOf(ArchiveCommand::Read, ArchiveOutcome::ExchangeFailed);
        result.exchangeCode = code;
        result.portName = "COM1";
        EXPECT_EQ(ArchiveFailureText(result).find('\n'), std::string::npos) << code;
        // An empty text would pass the check for line breaks, so it is ruled out here: each of
        // these codes has to give some words.
        EXPECT_FALSE(ArchiveFailureText(result).empty()) << code;
    }
}

}  // namespace
