#pragma once

#include <string>

#include "cli_options.h"
#include "platform/clock.h"

namespace cli {

std::string ReportUsageText();
std::string ReportHelpText();

// The period report of the history of an archive file into the files
// named. With a PDF to write, the process is started with
// ProcessNeeds::DrawnText. `clock` tells the days that have not come yet.
int RunReport(const ReportOptions& options, Clock& clock);

}  // namespace cli
