#include "history_commands.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "archive/archive_file.h"
#include "archive/archive_name.h"
#include "archive/archive_result.h"
#include "archive/file_error_text.h"
#include "archive/history_store.h"
#include "archive/history_text.h"
#include "archive/history_update.h"
#include "console_output.h"
#include "platform/clock.h"
#include "platform/utf8_path.h"

namespace cli {

namespace {

constexpr char kCommand[] = "history";

// One option as "--name value" or "--name=value"; false and `error` set
// when its value is missing.
bool TakeValue(const std::vector<std::string>& args, std::size_t* i, const std::string& name,
               std::string* value, std::string* error) {
    const std::string& arg = args[*i];
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
        arg[name.size()] == '=') {
        *value = arg.substr(name.size() + 1);
        return true;
    }
    if (*i + 1 >= args.size()) {
        *error = "параметру " + name + " нужно значение";
        return false;
    }
    *value = args[++*i];
    return true;
}

bool IsOption(const std::string& arg, const std::string& name) {
    return arg == name || arg.rfind(name + "=", 0) == 0;
}

ParsedCommand ParseImport(const std::vector<std::string>& args) {
    HistoryImportOptions import;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            import.files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            return HelpRequest{kCommand};
        } else if (IsOption(arg, "--into")) {
            std::string error;
            if (!TakeValue(args, &i, "--into", &import.into, &error)) {
                return UsageError{kCommand, error};
            }
            if (import.into.empty()) return UsageError{kCommand, "--into должен называть файл"};
        } else {
            return UsageError{kCommand, "неизвестный параметр " + arg};
        }
    }
    if (import.into.empty()) return UsageError{kCommand, "не указан --into ARCHIVE"};
    if (import.files.empty()) return UsageError{kCommand, "не указаны файлы для добавления"};
    return import;
}

}  // namespace

std::optional<std::filesystem::path> ArchivePathOf(const std::string& file) {
    const ArchiveName name = ApplyArchiveNameRule(file);
    if (!name.accepted) return std::nullopt;
    const std::filesystem::path path = PathFromUtf8(name.fileName);
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full;
}

ParsedCommand ParseHistory(const std::vector<std::string>& args) {
    if (!args.empty() && args.front() == "import") {
        return ParseImport(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    HistoryOptions history;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            return HelpRequest{kCommand};
        } else if (arg == "--csv") {
            history.csv = true;
        } else if (IsOption(arg, "--from") || IsOption(arg, "--to")) {
            const std::string name = IsOption(arg, "--from") ? "--from" : "--to";
            std::string value;
            std::string error;
            if (!TakeValue(args, &i, name, &value, &error)) return UsageError{kCommand, error};
            const std::optional<HistoryDate> date = ParseHistoryDate(value);
            if (!date) {
                return UsageError{kCommand,
                                  name + " должен быть датой ДД.ММ.ГГГГ, а не '" + value + "'"};
            }
            (name == "--from" ? history.from : history.to) = date;
        } else {
            return UsageError{kCommand, "неизвестный параметр " + arg};
        }
    }
    if (operands.empty()) return UsageError{kCommand, "не указан FILE"};
    if (operands.size() > 1) return UsageError{kCommand, "лишний аргумент " + operands[1]};
    if (operands.front().empty()) return UsageError{kCommand, "FILE не может быть пустым"};
    history.file = operands.front();
    if (history.from && history.to && *history.from > *history.to) {
        return UsageError{kCommand, "--from не может быть позже --to"};
    }
    return history;
}

std::string HistoryUsageText() {
    return "вызов: orbi3-cli history [--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ] [--csv] FILE\n"
           "       orbi3-cli history import --into ARCHIVE FILE...\n";
}

std::string HistoryHelpText() {
    return HistoryUsageText() +
           R"(
Каждое чтение в файл архива добавляет все верные записи его кольца в историю
рядом с ним: базу SQLite с именем файла, в котором ".dat" заменено на
".history.sqlite" (котельная 3.dat — котельная 3.history.sqlite). Каждая
запись хранится в ней один раз, с годом, и остается там, когда кольцо файла
ее уже затерло.

history FILE выводит записи истории файла архива FILE по возрастанию времени:
время (ЧЧ:ММ:СС ДД.ММ.ГГГГ) и байты Data0, Data1, Data7 в шестнадцатеричном
виде.

  --from ДД.ММ.ГГГГ   только записи с этого дня
  --to ДД.ММ.ГГГГ     только записи по этот день включительно
  --csv               значения через запятую со строкой заголовка, время как
                      ГГГГ-ММ-ДД ЧЧ:ММ:СС

history import --into ARCHIVE FILE... добавляет в историю файла архива
ARCHIVE записи файлов архива FILE (старые копии .dat, копии .bak, которые
оставляют чтение и создание, файлы с другого компьютера). Год записей файла
берется по дню его последнего изменения, по тому же правилу, что при чтении.
Файл, который не является файлом архива (размер не 8196 байт, неверное
смещение следующей записи) или еще не заполнялся, называется и пропускается;
остальные добавляются. По строке на файл: сколько записей добавлено и за какой
период (с годами, которые они получили), затем итог и число пропущенных файлов.
Файл, дата изменения которого позже сегодняшней, называется с предупреждением:
годы его записей могут быть неверны. ARCHIVE должен существовать: история
ведется рядом с ним. Историю, которую не удается открыть, команда называет
один раз, в начале, и ничего в нее не добавляет.

Коды завершения: 0 успех, 2 ошибка в командной строке, 3 истории нет, ее не
удается открыть или записать, или файл пропущен.
)";
}

int RunHistory(const HistoryOptions& options) {
    const std::optional<std::filesystem::path> archive = ArchivePathOf(options.file);
    if (!archive) {
        Print(stderr, "orbi3-cli: %s: Неверно задано имя файла\n", options.file.c_str());
        return kExitFile;
    }
    const std::filesystem::path historyFile = HistoryPathFor(*archive);
    auto opened = HistoryStore::Open(historyFile, HistoryAccess::Look);
    if (!opened) {
        Print(stderr, "orbi3-cli: %s\n", HistoryFailureText(*opened.failure).c_str());
        return kExitFile;
    }
    const HistoryResult<std::vector<HistoryRecord>> records =
        opened.value->Records(options.from.value_or(HistoryDate{1, 1, 1}),
                              options.to.value_or(HistoryDate{9999, 12, 31}));
    if (!records) {
        Print(stderr, "orbi3-cli: %s\n", HistoryFailureText(*records.failure).c_str());
        return kExitFile;
    }
    std::string text;
    if (options.csv) {
        text = HistoryCsv(records.value);
    } else {
        text = "время                D0 D1 D7\n";
        for (const HistoryRecord& r : records.value) {
            char bytes[16];
            std::snprintf(bytes, sizeof bytes, "  %02X %02X %02X\n", r.data0, r.data1, r.data7);
            text += HistoryTimeKey(r) + bytes;
        }
    }
    return Write(stdout, text) ? kExitOk : kExitFile;
}

int RunHistory(const HistoryImportOptions& options) {
    const std::optional<std::filesystem::path> archive = ArchivePathOf(options.into);
    if (!archive) {
        Print(stderr, "orbi3-cli: %s: Неверно задано имя файла\n", options.into.c_str());
        return kExitFile;
    }
    // The history lives beside its archive file: one for a file that is not
    // there would be found by nothing.
    FileInfo info;
    const bool described = SystemFileSystem().DescribePath(*archive, FollowLinks::Yes, &info);
    if (!described || info.kind != FileKind::Regular) {
        const int error = !described ? errno : info.kind == FileKind::Folder ? EISDIR : EINVAL;
        const std::string name = Utf8Of(*archive);
        std::string text = "история не обновлена: " + std::string(kArchiveCannotOpenText) + ": " +
                           FileErrorText(name, error);
        if (IsMissingFile(name, std::error_code(error, std::generic_category()))) {
            text += "; создайте его: orbi3-cli create " + name;
        }
        Print(stderr, "orbi3-cli: %s\n", text.c_str());
        return kExitFile;
    }
    std::vector<std::filesystem::path> files;
    for (const std::string& file : options.files) files.push_back(PathFromUtf8(file));
    SystemClock clock;
    const HistoryImport import = ImportArchiveFiles(*archive, files, clock.Now());

    // A history that cannot take them is told once, first: no file went in.
    if (!import.updated) Print(stderr, "история не обновлена: %s\n", import.problem.c_str());
    for (const ImportedFile& file : import.files) {
        if (!import.updated && file.skip == ImportSkip::None) continue;
        Print(stdout, "%s: %s\n", Utf8Of(file.file).c_str(), ImportedFileText(file).c_str());
        if (const std::string warning = ImportWarningText(file); !warning.empty()) {
            Print(stderr, "внимание: %s: %s\n", Utf8Of(file.file).c_str(), warning.c_str());
        }
    }
    const int skipped = SkippedFiles(import);
    if (import.updated) {
        Print(stdout, "В историю %s добавлено записей: %d\n", Utf8Of(import.historyFile).c_str(),
              import.added);
    }
    Print(stdout, "Пропущено файлов: %d\n", skipped);
    if (!import.updated) return kExitFile;
    return skipped > 0 ? kExitFile : kExitOk;
}

}  // namespace cli
