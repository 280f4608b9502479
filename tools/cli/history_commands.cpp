/*
 * Turns the arguments of `history` into the options of one of its forms, a help request or a usage
 * error, and runs the three forms that work on a local archive: the listing, the import and the
 * check. ParseHistory chooses the form by the first word; a --server in a listing makes it the
 * server's, whose arguments are gone through twice, first for the dates and --csv, then for the
 * server's own options. The RunHistory overloads turn the file name into a path with
 * ArchivePathOf, find the history beside it with HistoryPathFor, and answer a failure with a line
 * on standard error and kExitFile.
 */
#include "history_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <variant>

#include "archive/archive_file.h"
#include "archive/archive_name.h"
#include "archive/archive_result.h"
#include "archive/file_error_text.h"
#include "archive/history_passport.h"
#include "archive/history_store.h"
#include "archive/history_text.h"
#include "archive/history_update.h"
#include "console_output.h"
#include "history_passport_command.h"
#include "platform/clock.h"
#include "platform/utf8_path.h"
#include "shell_words.h"

namespace cli {

namespace {

// The help requests and usage errors made here carry this one name, so `history import -h` asks
// for the help of `history` as a whole.
constexpr char kCommand[] = "history";

}  // namespace

// Takes both spellings, "--into=a.dat" and "--into a.dat". args[*i] must already have matched
// `name` by IsOption. In the second spelling *i moves on to the value, so the caller's own ++i
// then steps past it. The next argument is taken whatever it looks like, even with a leading dash,
// and "--into=" succeeds with an empty value, so callers that need one must check for it.
bool TakeValue(const std::vector<std::string>& args, std::size_t* i, const std::string& name,
               std::string* value, std::string* error) {
    const std::string& arg = args[*i];
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
        arg[name.size()] == '=') {
        *value = arg.substr(name.size() + 1);
        return true;
    }
    // The name was the last argument, so there is nothing left to take; *i and *value stay as they
    // were.
    if (*i + 1 >= args.size()) {
        *error = "параметру " + name + " нужно значение";
        return false;
    }
    *value = args[++*i];
    return true;
}

// The "=" in the prefix keeps a longer name from matching: "--to" accepts "--to=01.02.2024" but
// not "--today". rfind from position 0 compares only the beginning of the argument.
bool IsOption(const std::string& arg, const std::string& name) {
    return arg == name || arg.rfind(name + "=", 0) == 0;
}

namespace {

// `args` starts after the word "import". Options and files may come in any order; a repeated
// --into replaces the earlier one, while files add up in the order given.
ParsedCommand ParseImport(const std::vector<std::string>& args) {
    HistoryImportOptions import;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" are shorter than two characters and count as files.
        // After "--" so does everything else, which is how a file whose name begins with a dash
        // can be given.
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
            // "--into=" gets through TakeValue with an empty value; caught here, it gets a message
            // of its own, and the check after the loop is left to mean that the option was not
            // given at all.
            if (import.into.empty()) return UsageError{kCommand, "--into должен называть файл"};
        } else {
            return UsageError{kCommand, "неизвестный параметр " + arg};
        }
    }
    if (import.into.empty()) return UsageError{kCommand, "не указан --into ARCHIVE"};
    if (import.files.empty()) return UsageError{kCommand, "не указаны файлы для добавления"};
    return import;
}

// One --name value option for the server's commands; false when it is not
// one of `names` or lacks its value.
bool TakeNamed(const std::vector<std::string>& args, std::size_t* i,
               std::initializer_list<const char*> names, std::string* name, std::string* value,
               std::string* error) {
    for (const char* candidate : names) {
        // IsOption matches a whole name, so the order of the candidates does not matter. *name is
        // set before the value is taken, and both ways to fail leave a message in *error.
        if (!IsOption(args[*i], candidate)) continue;
        *name = candidate;
        return TakeValue(args, i, candidate, value, error);
    }
    *error = "неизвестный параметр " + args[*i];
    return false;
}

// `args` starts after the word "sync". Only --server and at least one file are required; without
// --site or --device the options keep their initial values, and the command is still accepted.
ParsedCommand ParseSync(const std::vector<std::string>& args) {
    HistorySyncOptions sync;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string name, value, error;
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            sync.files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            return HelpRequest{kCommand};
        } else if (!TakeNamed(args, &i, {"--server", "--site", "--device"}, &name, &value,
                              &error)) {
            return UsageError{kCommand, error};
        } else if (name == "--device") {
            long number = 0;
            // ParseNumber takes digits only, so "+5", "5a" and "32" are all refused here. The
            // accepted range fits an int, which makes the cast below exact.
            if (!ParseNumber(value, 1, 31, &number)) {
                return UsageError{kCommand,
                                  "--device должен быть числом от 1 до 31, а не '" + value + "'"};
            }
            sync.device = static_cast<int>(number);
        } else if (value.empty()) {
            return UsageError{kCommand, name + " не может быть пустым"};
        } else {
            (name == "--server" ? sync.server : sync.site) = value;
        }
    }
    if (sync.server.empty()) return UsageError{kCommand, "не указан --server CONNINFO"};
    if (sync.files.empty()) return UsageError{kCommand, "не указаны файлы архива"};
    return sync;
}

// `history --server …`: the options of `history FILE` without the FILE.
ParsedCommand ServerHistoryOf(const HistoryOptions& local, const std::vector<std::string>& args) {
    // The second pass over the same arguments. The dates and --csv were checked by the local parse
    // and are copied from it, so this loop has only the server's three options to read and steps
    // over the rest.
    ServerHistoryOptions history;
    history.from = local.from;
    history.to = local.to;
    history.csv = local.csv;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name, value, error;
        if (!IsOption(args[i], "--server") && !IsOption(args[i], "--site") &&
            !IsOption(args[i], "--device")) {
            if (IsOption(args[i], "--from") || IsOption(args[i], "--to")) ++i;
            continue;
        }
        // The result is not needed: the option is known to be one of the three, so the only
        // failure left is a missing value, and that fills `error`.
        TakeNamed(args, &i, {"--server", "--site", "--device"}, &name, &value, &error);
        if (!error.empty()) return UsageError{kCommand, error};
        if (name == "--device") {
            long number = 0;
            if (!ParseNumber(value, 1, 31, &number)) {
                return UsageError{kCommand,
                                  "--device должен быть числом от 1 до 31, а не '" + value + "'"};
            }
            history.device = static_cast<int>(number);
        } else if (value.empty()) {
            return UsageError{kCommand, name + " не может быть пустым"};
        } else {
            (name == "--server" ? history.server : history.site) = value;
        }
    }
    // Both or neither. A device of 0 means that none was given, which no accepted number can be,
    // as they start at 1. With --site alone the test is false != true, an error; with neither it
    // is true != true, which passes and leaves the request for the list of the server's devices.
    if (history.site.empty() != (history.device == 0)) {
        return UsageError{kCommand, "--site и --device указываются вместе"};
    }
    return history;
}

// The arguments without the server's options and their values, for the
// local parse of the rest.
std::vector<std::string> WithoutServerOptions(const std::vector<std::string>& args) {
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The bare spelling has its value in the next argument, which must go too, or the local
        // parse would take it for a FILE: "--site A --csv" leaves only "--csv". The "=" spelling
        // holds its value itself and is dropped alone by the branch below.
        if (arg == "--server" || arg == "--site" || arg == "--device") {
            ++i;
        } else if (!IsOption(arg, "--server") && !IsOption(arg, "--site") &&
                   !IsOption(arg, "--device")) {
            rest.push_back(arg);
        }
    }
    return rest;
}

ParsedCommand ParseCheck(const std::vector<std::string>& args) {
    std::vector<std::string> operands;
    bool optionsEnded = false;
    // The word "check" is still at index 0 here, unlike in ParseImport and ParseSync, which get
    // their arguments without it.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            return HelpRequest{kCommand};
        } else {
            return UsageError{kCommand, "неизвестный параметр " + arg};
        }
    }
    if (operands.empty()) return UsageError{kCommand, "не указан FILE"};
    if (operands.size() > 1) return UsageError{kCommand, "лишний аргумент " + operands[1]};
    // An empty argument counts as an operand in the loop above, so "" passes the test for a
    // missing FILE and is refused here.
    if (operands.front().empty()) return UsageError{kCommand, "FILE не может быть пустым"};
    return HistoryCheckOptions{operands.front()};
}

}  // namespace

// None when the archive name rule refuses `file`. The path is made absolute so that the history is
// looked for beside the archive and messages name its full place; this does not ask that the file
// exist. If the current folder cannot be told, the path stays as the rule gave it.
std::optional<std::filesystem::path> ArchivePathOf(const std::string& file) {
    const ArchiveName name = ApplyArchiveNameRule(file);
    if (!name.accepted) return std::nullopt;
    const std::filesystem::path path = PathFromUtf8(name.fileName);
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full;
}

// The passport matters only to the CSV; the table leaves it out. With no records the table is its
// header line alone.
std::string HistoryRowsText(const std::vector<HistoryRecord>& records, bool csv,
                            const HistoryPassport& passport) {
    if (csv) return HistoryCsv(records, passport);
    // The blanks put D0 above the first byte: a time written as ЧЧ:ММ:СС ДД.ММ.ГГГГ takes 19
    // characters, and each row adds two blanks after it.
    std::string text = "время                D0 D1 D7\n";
    for (const HistoryRecord& r : records) {
        // Byte values need 12 of the 16: two blanks, three pairs of digits, two blanks between
        // them, the line end and the closing zero. The values 10, 255 and 3 give "  0A FF 03".
        char bytes[16];
        std::snprintf(bytes, sizeof bytes, "  %02X %02X %02X\n", r.data0, r.data1, r.data7);
        text += HistoryTimeKey(r) + bytes;
    }
    return text;
}

// The first word alone chooses a form, so an archive named like one of these words has to be given
// after "--": `history -- import` lists the history of that file.
ParsedCommand ParseHistory(const std::vector<std::string>& args) {
    if (!args.empty() && args.front() == "import") {
        return ParseImport(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    if (!args.empty() && args.front() == "passport") {
        return ParsePassport(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    if (!args.empty() && args.front() == "server-init") {
        ServerInitOptions init;
        // Only --server and help are known here; anything else, a file name included, ends in the
        // unknown option error of TakeNamed. The value goes straight into the options, and an
        // empty one is caught after the loop.
        for (std::size_t i = 1; i < args.size(); ++i) {
            std::string name, error;
            if (args[i] == "-h" || args[i] == "--help") return HelpRequest{kCommand};
            if (!TakeNamed(args, &i, {"--server"}, &name, &init.server, &error)) {
                return UsageError{kCommand, error};
            }
        }
        if (init.server.empty()) return UsageError{kCommand, "не указан --server CONNINFO"};
        return init;
    }
    if (!args.empty() && args.front() == "sync") {
        return ParseSync(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    // Must come after server-init and sync: they take a --server of their own and would otherwise
    // be read as a listing from the server.
    const bool fromServer = std::any_of(
        args.begin(), args.end(), [](const std::string& arg) { return IsOption(arg, "--server"); });
    if (fromServer) {
        // The local parse checks the dates and --csv; the file it asks for
        // is the server's to give.
        std::vector<std::string> rest = WithoutServerOptions(args);
        // The added word fills the place of the required FILE. A file named by the user as well
        // makes two operands, and the local parse refuses the command.
        rest.push_back("--");
        rest.push_back("server");
        // Goes one level deep only: WithoutServerOptions keeps no argument that matches --server,
        // so the inner call cannot come back to this branch.
        const ParsedCommand local = ParseHistory(rest);
        // Help or a usage error found by the local parse is the answer for the server's form too,
        // so an error in a date is told before one in --site or --device.
        if (!std::holds_alternative<HistoryOptions>(local)) return local;
        return ServerHistoryOf(std::get<HistoryOptions>(local), args);
    }
    if (!args.empty() && args.front() == "check") return ParseCheck(args);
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
            // One branch serves both dates; the name goes into the messages and picks the field to
            // set. A date given twice keeps the last one.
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
    // Checked only when both ends are given. Equal dates pass and ask for a single day, as --to
    // includes its day.
    if (history.from && history.to && *history.from > *history.to) {
        return UsageError{kCommand, "--from не может быть позже --to"};
    }
    return history;
}

// The passport form brings its own lines from PassportUsageText, so a change to its arguments is
// made there; the other forms are spelled out here and have to follow the parsers above by hand.
std::string HistoryUsageText() {
    return "вызов: orbi3-cli history [--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ] [--csv] FILE\n"
           "       orbi3-cli history import --into ARCHIVE FILE...\n"
           "       orbi3-cli history sync --server CONNINFO [--site NAME] [--device N]\n"
           "                              FILE...\n"
           "       orbi3-cli history --server CONNINFO [--site NAME --device N]\n"
           "                         [--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ] [--csv]\n"
           "       orbi3-cli history server-init --server CONNINFO\n"
           "       orbi3-cli history check FILE\n" +
           PassportUsageText();
}

// Begins with the usage text, so the two cannot disagree about the forms. The rest is plain text
// around PassportHelpText: the options, the year rule and the exit codes at the end, which repeat
// ExitCode by hand and must change together with it and the RunHistory overloads.
std::string HistoryHelpText() {
    return HistoryUsageText() +
           R"(
Каждое чтение в файл архива добавляет все верные записи его кольца в историю
рядом с ним: базу SQLite с именем файла, в котором ".dat" заменено на
".history.sqlite" (котельная 3.dat — котельная 3.history.sqlite). Каждая
запись хранится в ней один раз, с годом, и остается там, когда кольцо файла
ее уже затерло.

Год записи: запись, которая уже есть в истории, сохраняет свой год, а
остальные записи кольца получают годы от нее, как идет кольцо (назад через
Новый год). Кольцо, у которого с историей нет общих записей, датируется от
момента добавления: самая новая запись получает год, ближайший к этому
моменту, так что часы устройства, спешащие или отстающие на минуты или дни,
не переносят записи на год. Запись с невозможной датой (31.04, месяц 13,
29.02 не високосного года) в историю не попадает. Записи другого устройства,
прочитанные в этот файл по ошибке, хранятся отдельно и не выводятся.

history FILE выводит записи истории файла архива FILE по возрастанию времени:
время (ЧЧ:ММ:СС ДД.ММ.ГГГГ) и байты Data0, Data1, Data7 в шестнадцатеричном
виде.

  --from ДД.ММ.ГГГГ   только записи с этого дня
  --to ДД.ММ.ГГГГ     только записи по этот день включительно
  --csv               значения через запятую со строкой заголовка, время как
                      ГГГГ-ММ-ДД ЧЧ:ММ:СС; при паспорте устройства за Data7
                      еще Data0 и Data1 так, как их пишет паспорт

В Windows таблица, направленная в файл (> история.txt), записывается с меткой
UTF-8 в начале и строками через CR LF, чтобы ее открывал Блокнот; --csv и
вывод в канал остаются как есть.

history import --into ARCHIVE FILE... добавляет в историю файла архива
ARCHIVE записи файлов архива FILE (старые копии .dat, копии .bak, которые
оставляют чтение и создание, файлы с другого компьютера). Годы записям файла
даются по тому же правилу, что при чтении; момент последнего изменения файла
служит моментом добавления.
Файл, который не является файлом архива (размер не 8196 байт, неверное
смещение следующей записи) или еще не заполнялся, называется и пропускается;
остальные добавляются. По строке на файл: сколько записей добавлено и за какой
период (с годами, которые они получили), затем итог и число пропущенных файлов.
Файл, дата изменения которого позже сегодняшней, называется с предупреждением:
годы его записей могут быть неверны. ARCHIVE должен существовать: история
ведется рядом с ним. Историю, которую не удается открыть, команда называет
один раз, в начале, и ничего в нее не добавляет.

Сервер истории. Записи можно хранить и на общем сервере PostgreSQL, откуда их
видит вся служба. CONNINFO — строка подключения libpq: postgresql://host/orbi3,
"host=... dbname=..." или service=orbi3 (из pg_service.conf). Пароль программа
не хранит и не спрашивает: он берется из файла паролей libpq (~/.pgpass),
файла служб или переменных окружения, или вход идет по сертификату.
Устройство на сервере называется объектом и номером.

history sync --server CONNINFO FILE... передает на сервер записи истории каждого
файла архива FILE, которых там еще нет, одной транзакцией на устройство: все
или ничего, повторная передача ничего не удваивает. Объект — --site или имя
файла без .dat; номер — --device или номер устройства последнего чтения файла.
Что сервер подтвердил, помнит сама история файла, так что передается только
новое.

history --server CONNINFO --site NAME --device N выводит записи устройства с
сервера так же, как history FILE (и с теми же --from, --to, --csv); без --site
и --device — объекты и устройства сервера с числом записей и их периодом.

history server-init --server CONNINFO создает таблицы истории в пустой базе
(их создает и первая передача, если у нее есть на это право) или называет
версию таблиц, которые там уже есть; таблиц более новой версии не меняет.

history check FILE проверяет историю файла архива FILE, ничего в ней не
меняя: цела ли база (проверка SQLite), есть ли записи, сохраненные дважды в
разные годы прежней версией программы (их исправит следующее чтение или
добавление), и записи другого устройства. Восстановить поврежденную историю:
отложить файл истории в сторону и собрать ее заново из файла архива и его
копий: orbi3-cli history import --into FILE FILE копии/*.bak

)" + PassportHelpText() +
           R"(
Коды завершения: 0 успех, 2 ошибка в командной строке, 3 истории нет, ее не
удается открыть или записать, или файл пропущен, или check нашла историю
поврежденной или записи, сохраненные дважды; 1 сервер истории недоступен или
не принял записи.
)";
}

// Records and passport are both read before anything is printed, so a failure of either leaves
// standard output empty and a script never gets half a listing.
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
    // HistoryDate goes year, month, day. A missing end becomes 01.01.0001 or 31.12.9999, so an
    // open range and a closed one go through the same query.
    const HistoryResult<std::vector<HistoryRecord>> records =
        opened.value->Records(options.from.value_or(HistoryDate{1, 1, 1}),
                              options.to.value_or(HistoryDate{9999, 12, 31}));
    if (!records) {
        Print(stderr, "orbi3-cli: %s\n", HistoryFailureText(*records.failure).c_str());
        return kExitFile;
    }
    // The CSV adds the values as the passport writes them, as the viewer's
    // export does.
    const HistoryResult<HistoryPassport> passport = opened.value->Passport();
    // The passport is read for the table too, though only the CSV uses it, so a failure here ends
    // both.
    if (!passport) {
        Print(stderr, "orbi3-cli: %s\n", HistoryFailureText(*passport.failure).c_str());
        return kExitFile;
    }
    // The table is read; the CSV is another program's input.
    if (!options.csv) Console().MarkReadable(stdout);
    // The whole text goes out in one write; if that fails, on a full disk for example, the command
    // returns kExitFile although the history was read.
    return Write(stdout, HistoryRowsText(records.value, options.csv, passport.value)) ? kExitOk
                                                                                      : kExitFile;
}

// Checks the archive file first, then adds all the files in one ImportArchiveFiles call and
// reports on them afterwards, so no line appears while the import runs.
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
        // errno means something only when DescribePath failed, and is read at once, before another
        // call can change it. A path that was described but is no regular file gets a code chosen
        // here, EISDIR for a folder and EINVAL for the rest, so that FileErrorText can word every
        // case.
        const int error = !described ? errno : info.kind == FileKind::Folder ? EISDIR : EINVAL;
        const std::string name = Utf8Of(*archive);
        std::string text = "история не обновлена: " + std::string(kArchiveCannotOpenText) + ": " +
                           FileErrorText(name, error);
        // The advice to create the archive is given only when it is missing; it would not help
        // with a folder or a file that cannot be reached.
        if (IsMissingFile(name, std::error_code(error, std::generic_category()))) {
            text += "; создайте его: orbi3-cli create " + ShellWord(name);
        }
        Print(stderr, "orbi3-cli: %s\n", text.c_str());
        return kExitFile;
    }
    std::vector<std::filesystem::path> files;
    // Only --into goes through the archive name rule; the files to add are taken by the names
    // given.
    for (const std::string& file : options.files) files.push_back(PathFromUtf8(file));
    SystemClock clock;
    // Has to come before the first line. Under the Notepad form the byte-order mark is written
    // only while the file is empty, so a line printed earlier would leave the file without it.
    Console().MarkReadable(stdout);
    const HistoryImport import = ImportArchiveFiles(*archive, files, clock.Now());

    // A history that cannot take them is told once, first: no file went in.
    if (!import.updated) Print(stderr, "история не обновлена: %s\n", import.problem.c_str());
    for (const ImportedFile& file : import.files) {
        // With no history to take them, a file that is fine in itself has nothing to report; only
        // files with a reason of their own to be skipped are still named.
        if (!import.updated && file.skip == ImportSkip::None) continue;
        Print(stdout, "%s: %s\n", Utf8Of(file.file).c_str(), ImportedFileText(file).c_str());
        // The warning goes to standard error, so it still reaches the user when the report is
        // redirected to a file. It does not count as a skip and leaves the exit code alone.
        if (const std::string warning = ImportWarningText(file); !warning.empty()) {
            Print(stderr, "внимание: %s: %s\n", Utf8Of(file.file).c_str(), warning.c_str());
        }
    }
    const int skipped = SkippedFiles(import);
    if (import.updated) {
        Print(stdout, "В историю %s добавлено записей: %d\n", Utf8Of(import.historyFile).c_str(),
              import.added);
    }
    const std::string mended = HistoryMendedText(0, import.mended);
    if (import.updated && !mended.empty()) Print(stdout, "История: %s\n", mended.c_str());
    Print(stdout, "Пропущено файлов: %d\n", skipped);
    if (!import.updated) return kExitFile;
    // One skipped file is enough for kExitFile even though the others were added: of three files
    // with one skipped, the records of two are in the history and the code is still 3.
    return skipped > 0 ? kExitFile : kExitOk;
}

// Tells a check that could not be made from one that found something wrong by the stream, not by
// the code: both return kExitFile, but the first writes a line to standard error and the second
// its findings to standard output.
int RunHistory(const HistoryCheckOptions& options) {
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
    SystemClock clock;
    const HistoryResult<HistoryCheck> check = opened.value->Check(clock.Now());
    if (!check) {
        Print(stderr, "orbi3-cli: %s\n", HistoryFailureText(*check.failure).c_str());
        return kExitFile;
    }
    const std::string text = HistoryCheckText(historyFile, check.value);
    // The findings are printed before the verdict is looked at, so a history that is not sound is
    // described as fully as a sound one.
    if (!Write(stdout, text)) return kExitFile;
    return check.value.Sound() ? kExitOk : kExitFile;
}

}  // namespace cli
