#pragma once

// The errno value that the file steps on Windows set for a Win32 error
// (GetLastError), so that the reasons told to the user are the same words
// as on Linux: a file another program holds unshared is EBUSY, "файл занят
// другой программой".
int ErrnoOfWindowsError(unsigned long error);
