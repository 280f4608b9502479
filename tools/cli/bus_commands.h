#pragma once

#include "cli_options.h"

namespace cli {

// The commands that work on the bus and its ports rather than on one
// archive file. A QCoreApplication must exist (the serial port needs it).

// read with --dir: each listed device into FOLDER/device-NN.dat, one after
// another on the same open port, one line per device.
int RunBatchRead(const ReadOptions& options);

// scan: which device numbers answer, and how.
int RunScan(const ScanOptions& options);

// clock: the computer's time to every device on the line, asked first.
int RunClock(const ClockOptions& options);

// ports: every serial port with what is known of it.
int RunPorts(const PortsOptions& options);

}  // namespace cli
