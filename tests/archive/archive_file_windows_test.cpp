// The archive's file steps on Windows: which errno each Win32 error of a
// file call becomes, so that the reasons read as on Linux, and a file that
// another program holds without sharing it, told as busy.
#include "archive/archive_file_windows.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "archive/archive_file.h"
#include "archive/file_error_text.h"
#include "support/temp_folder.h"

namespace {

struct WindowsErrorCase {
    const char* name;
    DWORD error;
    int expected;
};

void PrintTo(const WindowsErrorCase& c, std::ostream* os) { *os << c.name; }

class WindowsErrorTest : public ::testing::TestWithParam<WindowsErrorCase> {};

TEST_P(WindowsErrorTest, BecomesTheErrnoOfTheSameReason) {
    EXPECT_EQ(ErrnoOfWindowsError(GetParam().error), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, WindowsErrorTest,
    ::testing::Values(WindowsErrorCase{"FileNotFound", ERROR_FILE_NOT_FOUND, ENOENT},
                      WindowsErrorCase{"PathNotFound", ERROR_PATH_NOT_FOUND, ENOENT},
                      WindowsErrorCase{"InvalidName", ERROR_INVALID_NAME, ENOENT},
                      WindowsErrorCase{"AccessDenied", ERROR_ACCESS_DENIED, EACCES},
                      WindowsErrorCase{"SharingViolation", ERROR_SHARING_VIOLATION, EBUSY},
                      WindowsErrorCase{"LockViolation", ERROR_LOCK_VIOLATION, EWOULDBLOCK},
                      WindowsErrorCase{"FileExists", ERROR_FILE_EXISTS, EEXIST},
                      WindowsErrorCase{"AlreadyExists", ERROR_ALREADY_EXISTS, EEXIST},
                      WindowsErrorCase{"DiskFull", ERROR_DISK_FULL, ENOSPC},
                      WindowsErrorCase{"HandleDiskFull", ERROR_HANDLE_DISK_FULL, ENOSPC},
                      WindowsErrorCase{"Directory", ERROR_DIRECTORY, ENOTDIR},
                      WindowsErrorCase{"NotSupported", ERROR_NOT_SUPPORTED, ENOSYS},
                      WindowsErrorCase{"Other", ERROR_CRC, EIO}),
    [](const auto& info) { return std::string(info.param.name); });

// The words a user reads for the two ways another program keeps the file;
// the system's text ("Device or resource busy") would add nothing to them.
TEST(WindowsErrorWords, AFileHeldOrLockedElsewhereIsBusy) {
    for (const DWORD error : {DWORD{ERROR_SHARING_VIOLATION}, DWORD{ERROR_LOCK_VIOLATION}}) {
        EXPECT_EQ(FileErrorReason("arch.dat", std::error_code(ErrnoOfWindowsError(error),
                                                              std::generic_category())),
                  "файл занят другой программой")
            << error;
    }
}

// As a program that opens the file without sharing it (an editor, a
// spreadsheet) holds it.
TEST(WindowsHeldFile, OpeningItSaysThatAnotherProgramHasIt) {
    TempFolder folder("orbi3-held-file-test");
    const std::filesystem::path name = folder.PathOf("котельная.dat");
    TempFolder::Write(name, TempFolder::Bytes(8196, 0xFF));
    const HANDLE holder = ::CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    ArchiveFileSystem& files = SystemFileSystem();
    ArchiveFd fd(files, kNoFile);
    errno = 0;
    EXPECT_EQ(OpenArchiveFile(files, name, FileAccess::ReadWrite, FileCreation::Existing,
                              ArchiveLock::Exclusive, fd),
              OpenResult::Failed);
    const int error = errno;
    EXPECT_EQ(error, EBUSY);
    const std::string path = Utf8Of(name);
    EXPECT_EQ(FileErrorText(path, error), path + ": файл занят другой программой");

    ::CloseHandle(holder);
    EXPECT_EQ(OpenArchiveFile(files, name, FileAccess::ReadWrite, FileCreation::Existing,
                              ArchiveLock::Exclusive, fd),
              OpenResult::Opened);
}

}  // namespace
