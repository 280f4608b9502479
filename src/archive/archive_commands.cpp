#include "archive/archive_commands.h"

std::string ArchiveFileName;
std::string ArchiveFileExt;

bool ChooseArchiveFile(ArchiveCommandContext&, const std::string&, const std::string&) {
    return false;
}

ReadOutcome ReadArchiveCommand(ArchiveCommandContext&) { return ReadOutcome::Cancelled; }

CreateOutcome CreateArchiveCommand(ArchiveCommandContext&) { return CreateOutcome::Cancelled; }
