/*
 * Probes device numbers in ascending order through one DeviceScan, collecting the findings and
 * reporting progress to the listener.
 */
#include "exchange/bus_scan.h"

BusScanResult ScanBus(TComPortClass& exchange, int from, int to, int reactionMs,
                      BusScanListener& listener) {
    BusScanResult result;
    DeviceScan scan(exchange, reactionMs);
    for (int device = from; device <= to; ++device) {
        if (!listener.BeforeProbe(device)) {
            // `device` itself is not asked: a stop at 5 in a scan from 1 keeps the findings of 1
            // to 4.
            result.stoppedBefore = device;
            break;
        }
        if (const std::optional<ScanFinding> finding = scan.Probe(device)) {
            result.findings.push_back(*finding);
            listener.Found(*finding);
        }
        listener.Probed(device);
    }
    return result;
}

std::string FoundDevicesText(std::size_t count) {
    return count == 0 ? std::string("Устройства не найдены")
                      : "Найдено устройств: " + std::to_string(count);
}
