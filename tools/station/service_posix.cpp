/*
 * Answers the service commands by printing one hint about the systemd unit and returning the usage
 * exit code; the arguments are ignored, so neither the configuration check nor the service body
 * runs.
 */
#include <cstdio>

#include "cli/console_output.h"
#include "service.h"
#include "station_args.h"

namespace station {

namespace {

int SystemdKeepsIt() {
    cli::Write(stderr,
               "orbi3-station: на Linux станцию как службу запускает systemd: "
               "orbi3-station.service, который ставит make install (пакет); "
               "включение: systemctl enable --now orbi3-station\n");
    return kExitUsage;
}

}  // namespace

int InstallService(const std::string&, const std::function<int()>&) { return SystemdKeepsIt(); }

int UninstallService() { return SystemdKeepsIt(); }

int RunService(const ServiceBody&) { return SystemdKeepsIt(); }

}  // namespace station
