// The ports Windows names: the values of the registry's SERIALCOMM key in
// the order the registry gives them, with what the device manager knows of
// each (SetupAPI) where it knows anything.
#include <windows.h>
// windows.h first: SetupAPI's header needs its types.
#include <setupapi.h>

#include <cwchar>
#include <map>

#include "platform/wide_text.h"
#include "serial/device_path_windows.h"
#include "serial/port_list.h"
#include "serial/port_list_platform.h"

namespace {

constexpr DWORD kRs232 = PST_RS232;

// The "Ports (COM & LPT)" device class.
constexpr GUID kPortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

std::vector<std::string> RegisteredPortNames() {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                        &key) != ERROR_SUCCESS) {
        return names;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256];
        DWORD nameLength = 256;
        wchar_t data[256] = {};
        DWORD dataBytes = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = ::RegEnumValueW(key, index, valueName, &nameLength, nullptr, &type,
                                            reinterpret_cast<BYTE*>(data), &dataBytes);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS || type != REG_SZ) continue;
        const std::wstring name(data, ::wcsnlen(data, dataBytes / sizeof(wchar_t)));
        if (!name.empty()) names.push_back(Utf8FromWide(name));
    }
    ::RegCloseKey(key);
    return names;
}

std::wstring DeviceProperty(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
    wchar_t text[512] = {};
    if (!::SetupDiGetDeviceRegistryPropertyW(devices, &device, property, nullptr,
                                             reinterpret_cast<BYTE*>(text),
                                             sizeof text - sizeof(wchar_t), nullptr)) {
        return {};
    }
    // A list property (the hardware ids) gives its first entry.
    return text;
}

// The four hex digits after `tag` ("VID_") in a hardware id, if there.
std::optional<std::uint16_t> HexAfter(const std::wstring& id, const wchar_t* tag) {
    const auto at = id.find(tag);
    if (at == std::wstring::npos || at + 4 + 4 > id.size()) return std::nullopt;
    const std::wstring digits = id.substr(at + 4, 4);
    wchar_t* end = nullptr;
    const unsigned long value = std::wcstoul(digits.c_str(), &end, 16);
    if (end != digits.c_str() + 4) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// What the device manager knows of each present port, by port name.
std::map<std::string, PortInfo> DeviceManagerDetails() {
    std::map<std::string, PortInfo> details;
    const HDEVINFO devices = ::SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) return details;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        const HKEY key =
            ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        wchar_t portName[64] = {};
        DWORD bytes = sizeof portName - sizeof(wchar_t);
        DWORD type = 0;
        const LONG read = ::RegQueryValueExW(key, L"PortName", nullptr, &type,
                                             reinterpret_cast<BYTE*>(portName), &bytes);
        ::RegCloseKey(key);
        if (read != ERROR_SUCCESS || type != REG_SZ) continue;

        PortInfo port(Utf8FromWide(portName));
        port.description = Utf8FromWide(DeviceProperty(devices, device, SPDRP_FRIENDLYNAME));
        port.manufacturer = Utf8FromWide(DeviceProperty(devices, device, SPDRP_MFG));
        const std::wstring hardwareId = DeviceProperty(devices, device, SPDRP_HARDWAREID);
        port.vendorId = HexAfter(hardwareId, L"VID_");
        port.productId = HexAfter(hardwareId, L"PID_");
        // A USB device's instance id ends in its serial number, unless the
        // device has none and Windows made one up (it then holds '&').
        wchar_t instance[512] = {};
        if (::SetupDiGetDeviceInstanceIdW(devices, &device, instance, 511, nullptr)) {
            const std::wstring id = instance;
            const auto slash = id.rfind(L'\\');
            if (id.rfind(L"USB\\", 0) == 0 && slash != std::wstring::npos &&
                id.find(L'&', slash) == std::wstring::npos) {
                port.serialNumber = Utf8FromWide(id.substr(slash + 1));
            }
        }
        details.emplace(port.path, std::move(port));
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return details;
}

// The provider subtype of a port opened with `access` and no sharing, and
// closed again; nothing when it does not open or does not say.
std::optional<DWORD> ProviderSubtype(const std::string& name, DWORD access, DWORD* error) {
    const HANDLE handle = ::CreateFileW(DevicePath(name).c_str(), access, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = ::GetLastError();
        return std::nullopt;
    }
    COMMPROP properties{};
    properties.wPacketLength = sizeof properties;
    const bool read = ::GetCommProperties(handle, &properties) != 0;
    *error = read ? ERROR_SUCCESS : ::GetLastError();
    ::CloseHandle(handle);
    if (!read) return std::nullopt;
    return properties.dwProvSubType;
}

// The port is asked without read or write access, which leaves its line
// alone; a driver that answers only a handle with access (Wine's) is asked
// again with read access.
std::optional<DWORD> ProviderSubtype(const std::string& name) {
    DWORD error = ERROR_SUCCESS;
    const auto subtype = ProviderSubtype(name, 0, &error);
    if (subtype || error != ERROR_ACCESS_DENIED) return subtype;
    return ProviderSubtype(name, GENERIC_READ, &error);
}

}  // namespace

std::vector<PortInfo> SystemPorts() {
    const std::map<std::string, PortInfo> details = DeviceManagerDetails();
    std::vector<PortInfo> ports;
    for (const std::string& name : RegisteredPortNames()) {
        const auto known = details.find(name);
        ports.push_back(known != details.end() ? known->second : PortInfo(name));
    }
    return ports;
}

bool PortOffered(const std::string& name) { return ProviderSubtype(name) == kRs232; }

std::optional<std::string> KindProblem(const std::string& name) {
    const auto subtype = ProviderSubtype(name);
    if (!subtype || *subtype == kRs232) return std::nullopt;
    return "не последовательный порт RS-232 (тип " + std::to_string(*subtype) + ")";
}

// Windows opens a port for one program only: a port that refuses access is
// held by another.
PortState StateOfClosedPort(const std::string& name) {
    const HANDLE handle = ::CreateFileW(DevicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return ::GetLastError() == ERROR_ACCESS_DENIED ? PortState::Busy : PortState::Unavailable;
    }
    ::CloseHandle(handle);
    return PortState::Unavailable;
}
