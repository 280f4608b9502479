/*
 * Parses the words after `history passport`, then shows or edits the device passport kept in an
 * archive's history. ParsePassport fills a HistoryPassportOptions whose optional fields are set
 * just for the parts named on the command line. RunHistory reads the stored passport, and when
 * there are changes Changed lays those fields over it before the whole is written back. Changes()
 * splits the two modes: it decides whether the archive must exist, which access the history is
 * opened with and whether anything is written.
 */
#include "history_passport_command.h"

#include <filesystem>
#include <optional>

#include "archive/history_passport.h"
#include "archive/history_store.h"
#include "console_output.h"
#include "history_commands.h"
#include "platform/utf8_path.h"

namespace cli {

namespace {

// Help requests and usage errors both carry this name, so main prints the texts of `history`, not
// of the passport alone.
constexpr char kCommand[] = "history";

// "--data1-scale" for channel 1 and "-scale".
std::string ChannelOption(int channel, const char* suffix) {
    return "--data" + std::to_string(channel) + suffix;
}

// The option and its value into the passport options; an error text when
// the value is not one, empty when it is.
std::string TakeChannelOption(const std::string& name, const std::string& value, int channel,
                              HistoryPassportOptions* options) {
    // ParsePassport tries the same name on each channel, so a name of another channel is normal
    // here: "--data1-scale" with channel 0 matches no branch, changes nothing and returns the
    // empty text.
    HistoryPassportOptions::Channel& c = options->channels[static_cast<std::size_t>(channel)];
    // Both spellings set one field, so when both are given the later one wins.
    if (name == ChannelOption(channel, "") || name == ChannelOption(channel, "-name")) {
        c.title = value;
    } else if (name == ChannelOption(channel, "-scale")) {
        double scale = 1;
        if (!ParseScale(value, &scale)) {
            return name + " должен быть положительным числом, а не '" + value + "'";
        }
        c.scale = scale;
    } else if (name == ChannelOption(channel, "-form")) {
        if (value != "dec" && value != "hex") {
            return name + " должен быть dec или hex, а не '" + value + "'";
        }
        // Only "dec" and "hex" get this far, so whatever is not "hex" is decimal.
        c.form = value == "hex" ? NumberForm::Hex : NumberForm::Decimal;
    }
    return {};
}

// Works on its own copy of the stored passport; a field whose option was not given keeps its
// value.
HistoryPassport Changed(HistoryPassport passport, const HistoryPassportOptions& options) {
    // Must come first: `--site X --clear` then still ends with site X on an otherwise empty
    // passport, wherever --clear stood among the arguments.
    if (options.clear) passport = {};
    if (options.site) passport.site = *options.site;
    // Tests that the option was given, not its value, so `--device 0` does overwrite a stored
    // number with 0.
    if (options.device) passport.device = *options.device;
    for (int i = 0; i < kPassportChannels; ++i) {
        const HistoryPassportOptions::Channel& given =
            options.channels[static_cast<std::size_t>(i)];
        ChannelPassport& c = passport.channels[static_cast<std::size_t>(i)];
        if (given.title) SplitChannelTitle(*given.title, &c);
        if (given.scale) c.scale = *given.scale;
        if (given.form) c.form = *given.form;
    }
    return passport;
}

}  // namespace

// Goes left to right and returns at the first help request or bad option; the checks on FILE wait
// until all arguments are read, since options may stand on either side of it.
ParsedCommand ParsePassport(const std::vector<std::string>& args) {
    HistoryPassportOptions passport;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument are too short to be options and count as operands, as
        // does everything after "--", which lets a file name begin with a dash.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") return HelpRequest{kCommand};
        if (arg == "--clear") {
            passport.clear = true;
            continue;
        }
        // Without "=" find gives npos and substr keeps the whole argument; "--data0-scale=0,5"
        // gives "--data0-scale".
        const std::string name = arg.substr(0, arg.find('='));
        bool known = name == "--site" || name == "--device";
        for (int c = 0; c < kPassportChannels; ++c) {
            for (const char* suffix : {"", "-name", "-scale", "-form"}) {
                known = known || name == ChannelOption(c, suffix);
            }
        }
        // Refused before a value is looked for, so a mistyped option is reported as unknown and
        // not as lacking its value. "--clear=1" ends here too, as --clear is matched only as a
        // whole word.
        if (!known) return UsageError{kCommand, "неизвестный параметр " + arg};
        std::string value;
        std::string error;
        // The index goes by pointer because the value may be the next argument, which the loop
        // must not then read as FILE.
        if (!TakeValue(args, &i, name, &value, &error)) return UsageError{kCommand, error};
        if (name == "--site") {
            passport.site = value;
        } else if (name == "--device") {
            long device = 0;
            if (!ParseNumber(value, 0, 31, &device)) {
                return UsageError{
                    kCommand,
                    "--device должен быть числом от 1 до 31 (0 — не задан), а не '" + value + "'"};
            }
            passport.device = static_cast<int>(device);
        } else {
            // The name passed the check above, so it belongs to exactly one channel; the other
            // calls do nothing.
            for (int c = 0; c < kPassportChannels; ++c) {
                error = TakeChannelOption(name, value, c, &passport);
                if (!error.empty()) return UsageError{kCommand, error};
            }
        }
    }
    if (operands.empty()) return UsageError{kCommand, "не указан FILE"};
    if (operands.size() > 1) return UsageError{kCommand, "лишний аргумент " + operands[1]};
    if (operands.front().empty()) return UsageError{kCommand, "FILE не может быть пустым"};
    passport.file = operands.front();
    return passport;
}

std::string PassportUsageText() {
    return "       orbi3-cli history passport FILE [--site ТЕКСТ] [--device N]\n"
           "                 [--data0 \"ИМЯ, ЕДИНИЦА\"] [--data0-scale ЧИСЛО]\n"
           "                 [--data0-form dec|hex] [--data1 ...] [--clear]\n";
}

std::string PassportHelpText() {
    return R"(
history passport FILE выводит паспорт устройства из истории файла архива
FILE: объект, номер устройства и для Data0 и Data1 имя, единицу, множитель и
вид числа. Отчет, выгрузки и окно просмотра истории называют по нему объект,
устройство и каналы и пишут значения так, как он велит. С параметрами —
меняет названные части паспорта (остальные остаются) и выводит его:

  --site ТЕКСТ            объект, например "Котельная 3"
  --device N              номер устройства, 1–31 (0 — не задан)
  --data0 "ИМЯ, ЕДИНИЦА"  имя и единица Data0, через последнюю запятую:
                          "Температура, °C"; без запятой — только имя
                          (то же --data0-name)
  --data0-scale ЧИСЛО     множитель: значение = байт × ЧИСЛО ("0,5" или "0.5")
  --data0-form dec|hex    десятичное число (по умолчанию) или байт в
                          шестнадцатеричном виде (множитель не применяется)
  --data1 ..., --data1-scale, --data1-form  то же для Data1
  --clear                 начать с пустого паспорта (без других параметров —
                          стереть его)

Паспорт хранится в истории, в своей таблице; история без паспорта
показывается, как прежде: Data0 и Data1 байтами. Файл архива должен
существовать.
)";
}

int RunHistory(const HistoryPassportOptions& options) {
    // Empty when the name is refused, for example for an extension other than ".dat".
    const std::optional<std::filesystem::path> archive = ArchivePathOf(options.file);
    if (!archive) {
        Print(stderr, "orbi3-cli: %s: Неверно задано имя файла\n", options.file.c_str());
        return kExitFile;
    }
    const std::filesystem::path historyFile = HistoryPathFor(*archive);
    std::error_code error;
    // The error_code overload does not throw; a check that fails counts as a missing file. Showing
    // a passport skips this test.
    if (options.Changes() && !std::filesystem::exists(*archive, error)) {
        // A passport of no archive would make a lone history.
        Print(stderr, "orbi3-cli: паспорт не записан: файла архива %s нет\n",
              Utf8Of(*archive).c_str());
        return kExitFile;
    }
    // Only a run that changes something asks for more than looking.
    auto opened = HistoryStore::Open(historyFile,
                                     options.Changes() ? HistoryAccess::Add : HistoryAccess::Look);
    if (!opened) {
        Print(stderr, "orbi3-cli: %s\n", HistoryFailureText(*opened.failure).c_str());
        return kExitFile;
    }
    // Read even before a change, because SetPassport is given a whole passport and the parts not
    // named must come from the stored one.
    HistoryResult<HistoryPassport> passport = opened.value->Passport();
    if (!passport) {
        Print(stderr, "orbi3-cli: %s\n", HistoryFailureText(*passport.failure).c_str());
        return kExitFile;
    }
    if (options.Changes()) {
        passport.value = Changed(passport.value, options);
        const HistoryResult<bool> written = opened.value->SetPassport(passport.value);
        if (!written) {
            Print(stderr, "orbi3-cli: паспорт не записан: %s\n",
                  HistoryFailureText(*written.failure).c_str());
            return kExitFile;
        }
        Print(stdout, "Паспорт устройства записан в историю %s\n", Utf8Of(historyFile).c_str());
    }
    // After a change this prints the merged passport from memory, without reading it back. A
    // failed write to standard output gives kExitFile even though the passport is already stored.
    return Write(stdout, PassportText(passport.value)) ? kExitOk : kExitFile;
}

}  // namespace cli
