#pragma once

#include <string>

// The extension an archive file name must have, with its dot.
inline constexpr char kArchiveExt[] = ".dat";

// The warning on a name with another extension.
inline constexpr char kArchiveWrongNameText[] = "Неверно задано имя файла";

// The extension of `name` as chosen: from the last "." of the name part
// (after the last path separator of the running system: "/", and on
// Windows "\" as well) to the end, dot included; empty when the name part
// has no dot.
std::string ExtensionOf(const std::string& name);

// A chosen name judged by the archive file rule.
struct ArchiveName {
    // The name to use: as chosen, with ".dat" appended when it had no
    // extension. A refused name is kept as chosen.
    std::string fileName;
    // The extension as chosen; empty when there was none.
    std::string fileExt;
    // False for any extension but ".dat" exactly, case included.
    bool accepted = false;
};

// The rule of the archive file choice, which the window's file dialog and
// the command line both apply: `defaultExt` (".dat") as it is, or no
// extension, which then gets it.
ArchiveName ApplyArchiveNameRule(const std::string& chosen,
                                 const std::string& defaultExt = kArchiveExt);
