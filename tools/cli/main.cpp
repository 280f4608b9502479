// orbi3-cli: the archive commands of the reader without a window, for
// scripts and for checking archive files.
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "bus_commands.h"
#include "cli_commands.h"
#include "cli_options.h"
#include "console_output.h"
#include "history_commands.h"
#include "history_passport_command.h"
#include "process.h"
#include "report_command.h"

namespace {

// Joins the call operators of several lambdas into one overload set, so std::visit picks the
// lambda by the type the variant holds. The template arguments are deduced from the braces without
// a deduction guide, which needs C++20.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

// Only the report's PDF draws text.
cli::ProcessNeeds NeedsOf(const cli::ParsedCommand& command) {
    // Null for any command but a report; a report with only a table file stays Plain.
    const auto* report = std::get_if<cli::ReportOptions>(&command);
    return report != nullptr && !report->pdf.empty() ? cli::ProcessNeeds::DrawnText
                                                     : cli::ProcessNeeds::Plain;
}

}  // namespace

int main(int argc, char** argv) {
    // Made first, as it supplies the arguments, and kept until main returns, so what Start sets up
    // outlives the command.
    cli::Process process(argc, argv);
    const cli::ParsedCommand command = cli::ParseCommandLine(process.Arguments());
    // Has to stand between parsing, which tells the needs, and the visit, which runs the command.
    process.Start(NeedsOf(command));

    // A lambda naming the exact type wins over the generic one, which takes the remaining types; a
    // new command type without its own lambda therefore needs a RunHistory overload to compile.
    return std::visit(
        Overloaded{
            [](const cli::HelpRequest& help) {
                cli::Write(stdout, cli::HelpText(help.command));
                return static_cast<int>(cli::kExitOk);
            },
            [](const cli::UsageError& error) {
                cli::Print(stderr, "orbi3-cli: %s\n%s", error.message.c_str(),
                           cli::UsageText(error.command).c_str());
                return static_cast<int>(cli::kExitUsage);
            },
            [](const cli::CreateOptions& options) { return cli::RunCreate(options); },
            [](const cli::ReadOptions& options) {
                // A directory given means a batch read; otherwise a single one.
                return options.dir.empty() ? cli::RunRead(options) : cli::RunBatchRead(options);
            },
            [](const cli::DumpOptions& options) { return cli::RunDump(options); },
            [](const cli::RestoreOptions& options) { return cli::RunRestore(options); },
            [](const cli::ScanOptions& options) { return cli::RunScan(options); },
            [](const cli::PortsOptions& options) { return cli::RunPorts(options); },
            [](const cli::ReportOptions& options) {
                SystemClock clock;
                return cli::RunReport(options, clock);
            },
            // history and history import
            [](const auto& history) { return cli::RunHistory(history); },
        },
        command);
}
