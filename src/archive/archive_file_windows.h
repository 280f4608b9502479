#pragma once

// The few POSIX names that the archive's file seam speaks in and that
// Windows lacks. The Windows file system behind the seam reads them; the
// values are chosen clear of the C runtime's own open flags.

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

using uid_t = short;  // the type of stat's st_uid there
using gid_t = short;

#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif
#define O_NONBLOCK 0x100000
#define O_DIRECTORY 0x200000

#define F_GETFL 3
#define F_SETFL 4

#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8

// Windows keeps no owners: every file is the user's own.
inline uid_t geteuid() { return 0; }
