/*
 * The numeric user id in the name gives each user a separate folder.
 */
#include "platform/port_list.h"

#include <unistd.h>

std::string SimulatorLinkDir() { return "/tmp/orbi3-sim-" + std::to_string(::getuid()); }
