#pragma once

#include <optional>
#include <string>
#include <vector>

#include "exchange/comportclass.h"
#include "exchange/device_scan.h"

// A scan of a range of device numbers on the exchange's open port, for
// every front end: each number asked once, in order, with what answered.

// What a front end sees of a scan as it goes.
class BusScanListener {
  public:
    virtual ~BusScanListener() = default;
    // Before `device` is asked; false stops the scan before it.
    virtual bool BeforeProbe(int /*device*/) { return true; }
    virtual void Found(const ScanFinding& /*finding*/) {}
    // After `device` was asked, whether it answered or not.
    virtual void Probed(int /*device*/) {}
};

struct BusScanResult {
    std::vector<ScanFinding> findings;
    // The number before which the listener stopped the scan, if it did.
    std::optional<int> stoppedBefore;
};

// Asks `from` to `to` (1 to 31, from <= to). Exceptions of the port (a
// lost port) end the scan and are passed on; the port's time-outs are put
// back however it ends.
BusScanResult ScanBus(TComPortClass& exchange, int from, int to, int reactionMs,
                      BusScanListener& listener);

// "Найдено устройств: 2" or "Устройства не найдены": a sentence of its own.
std::string FoundDevicesText(std::size_t count);
