// orbi3-station as a Windows service, through the service control manager.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "cli/console_output.h"
#include "platform/wide_text.h"
#include "service.h"
#include "station_args.h"

namespace station {

namespace {

// The manager knows the service by this wide name, in install, uninstall and the running service
// alike. The messages print kServiceName, so the two have to be changed together.
const wchar_t* const kServiceNameWide = L"orbi3-station";
const char* const kDisplayName = "ОРБИ-3: станция чтения архивов";
const char* const kDescription =
    "Читает архивы устройств ОРБИ-3 по расписанию из файла настроек и ведёт журнал попыток.";
// The reads end at their next block within two seconds; the manager is
// told to allow more, and uninstall waits as long before it gives up.
constexpr DWORD kStopWaitHintMs = 10000;
constexpr auto kStopWait = std::chrono::seconds(30);

// Closes a manager or service handle on every way out of a function. unique_ptr does not call it
// for null, which is what a failed open or create returns.
struct CloseHandle {
    void operator()(SC_HANDLE handle) const { ::CloseServiceHandle(handle); }
};
using ServiceHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, CloseHandle>;

// The manager's refusals in the user's words, by GetLastError.
std::string ServiceErrorText(DWORD error) {
    // Two codes may share one text, so the number is always added: error 5 reads "нет прав
    // администратора (ошибка 5)". A code without an entry gets the general text below.
    struct Entry {
        DWORD code;
        const char* text;
    };
    static constexpr Entry kTexts[] = {
        {ERROR_ACCESS_DENIED, "нет прав администратора"},
        {ERROR_SERVICE_EXISTS, "служба уже установлена"},
        {ERROR_DUPLICATE_SERVICE_NAME, "имя службы уже занято другой службой"},
        {ERROR_SERVICE_DOES_NOT_EXIST, "служба не установлена"},
        {ERROR_SERVICE_MARKED_FOR_DELETE,
         "служба уже удаляется: она исчезнет, когда остановится и закроется окно «Службы»"},
        {ERROR_SERVICE_CANNOT_ACCEPT_CTRL, "служба сейчас не принимает команд"},
        {ERROR_SERVICE_REQUEST_TIMEOUT, "служба не ответила вовремя"},
        {ERROR_DATABASE_DOES_NOT_EXIST, "диспетчер служб недоступен"},
        {RPC_S_SERVER_UNAVAILABLE, "диспетчер служб недоступен"},
    };
    for (const Entry& entry : kTexts) {
        if (entry.code == error) {
            return std::string(entry.text) + " (ошибка " + std::to_string(error) + ")";
        }
    }
    return "системная ошибка " + std::to_string(error);
}

// The caller passes the error in, because building and writing the message may itself change the
// thread's last error.
int Refused(const char* what, DWORD error) {
    cli::Write(stderr,
               std::string("orbi3-station: ") + what + ": " + ServiceErrorText(error) + "\n");
    return kExitService;
}

// A service does not start in the folder where it was installed from, so a relative path has to be
// made full before it goes into the command line. The first call returns the size with the closing
// zero, the second the length without it: 10 and then 9 for C:\a.toml.
std::wstring FullPath(const std::wstring& path) {
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    const DWORD written = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    full.resize(written);
    return full;
}

// A buffer that is too small is filled to its end and its own size is returned, so only a smaller
// result is a whole path. Otherwise the buffer doubles, 260 to 520 to 1040 characters, and the
// call is repeated.
std::wstring ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD written =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (written < path.size()) {
            path.resize(written);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The running service's state. The manager calls ServiceMain without a
// context of ours, hence the one pointer.
struct Running {
    // Borrowed from RunService's caller, which stays blocked there while the service runs.
    const ServiceBody* body = nullptr;
    StopFlag stop;
    SERVICE_STATUS_HANDLE handle = nullptr;
    std::mutex mutex;  // the control handler and ServiceMain report from two threads
    DWORD checkPoint = 0;
    bool stopped = false;
    int exitCode = kExitOk;

    // Sends one state to the manager. STOPPED is final: whatever comes after it is dropped, so a
    // stop request that arrives late cannot bring the service back to STOP_PENDING.
    void Report(DWORD state, int code = kExitOk) {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped) return;
        SERVICE_STATUS status{};
        status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
        status.dwCurrentState = state;
        // A stop is accepted only while running. In the other states the manager itself turns the
        // request down, and UninstallService allows for that.
        status.dwControlsAccepted =
            state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
        if (code != kExitOk) {
            // The station's own exit code, as `sc query` shows it.
            status.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
            status.dwServiceSpecificExitCode = static_cast<DWORD>(code);
        }
        const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
        // The manager takes a growing check point as progress and expects zero outside the pending
        // states. The counter is not reset in between: a start reports 1, running 0, the stop
        // after it 2.
        status.dwCheckPoint = pending ? ++checkPoint : 0;
        status.dwWaitHint = pending ? kStopWaitHintMs : 0;
        stopped = state == SERVICE_STOPPED;
        ::SetServiceStatus(handle, &status);
    }
};
Running* running = nullptr;

// Runs on the dispatcher's thread while the body works on ServiceMain's, so it only reports and
// raises the flag; waiting here for the body would hold up the manager.
DWORD WINAPI Control(DWORD control, DWORD, void*, void* context) {
    auto* service = static_cast<Running*>(context);
    switch (control) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            // The same stop as the console's Ctrl+C.
            service->Report(SERVICE_STOP_PENDING);
            // Requested after the report, so that the manager hears of the stop before the body
            // can react to it.
            service->stop.Request();
            return NO_ERROR;
        // Has to be answered with NO_ERROR; the manager already holds the last state reported.
        case SERVICE_CONTROL_INTERROGATE:
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

// The body runs inside this call, from START_PENDING to STOPPED. The handler is registered first,
// since its handle is what every report goes through.
void WINAPI ServiceMain(DWORD, LPWSTR*) {
    Running& service = *running;
    service.handle = ::RegisterServiceCtrlHandlerExW(kServiceNameWide, Control, &service);
    if (service.handle == nullptr) return;
    service.Report(SERVICE_START_PENDING);
    // The body calls the second argument once it is ready. With a stop already requested nothing
    // is reported, because RUNNING would tell the manager that the service carries on.
    service.exitCode = (*service.body)(service.stop, [&] {
        if (!service.stop.Requested()) service.Report(SERVICE_RUNNING);
    });
    // The exit code is stored before this report, as RunService reads it once the dispatcher
    // returns.
    service.Report(SERVICE_STOPPED, service.exitCode);
}

}  // namespace

// The configuration is checked before the manager is touched, and a failed check returns its own
// code with nothing installed. The stored command line looks like "C:\st\orbi3-station.exe"
// "service" "C:\st\a.toml", with the word service unquoted.
int InstallService(const std::string& configFile, const std::function<int()>& checkConfig) {
    if (const int code = checkConfig(); code != kExitOk) return code;
    // Quoted, so that a path with spaces stays one argument; a Windows path
    // holds no quote of its own.
    const std::wstring commandLine =
        L"\"" + ProgramPath() + L"\" service \"" + FullPath(WideFromUtf8(configFile)) + L"\"";
    ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!manager) return Refused("служба не установлена", ::GetLastError());
    // Started with Windows: a station that waits for someone to start it
    // lets the devices' rings run over.
    ServiceHandle service(::CreateServiceW(
        manager.get(), kServiceNameWide, WideFromUtf8(kDisplayName).c_str(), SERVICE_CHANGE_CONFIG,
        SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, commandLine.c_str(),
        nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!service) return Refused("служба не установлена", ::GetLastError());
    // The structure takes a writable pointer, hence the local string. The result of the call is
    // not looked at: the service is installed by then, with or without its description.
    std::wstring description = WideFromUtf8(kDescription);
    SERVICE_DESCRIPTIONW text{description.data()};
    ::ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &text);
    cli::Write(stdout, std::string("Служба ") + kServiceName +
                           " установлена: " + Utf8FromWide(commandLine) +
                           "\nОна запускается вместе с Windows; запустить сейчас: net start " +
                           kServiceName + "\n");
    return kExitOk;
}

// Stops the service if it is not stopped, waits for it, then deletes it. The handle is opened with
// the rights for all three steps, so missing rights show before anything is changed.
int UninstallService() {
    ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return Refused("служба не удалена", ::GetLastError());
    ServiceHandle service(::OpenServiceW(manager.get(), kServiceNameWide,
                                         SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (!service) return Refused("служба не удалена", ::GetLastError());
    SERVICE_STATUS status{};
    if (!::QueryServiceStatus(service.get(), &status)) {
        return Refused("служба не удалена", ::GetLastError());
    }
    if (status.dwCurrentState != SERVICE_STOPPED) {
        // Asked to stop once it can take it: one that is starting takes no
        // request yet, one that is stopping (net stop) needs none.
        bool asked = status.dwCurrentState == SERVICE_STOP_PENDING;
        // Measured on the steady clock, so setting the computer's time does not change the wait;
        // the state is polled every 200 ms.
        const auto until = std::chrono::steady_clock::now() + kStopWait;
        while (status.dwCurrentState != SERVICE_STOPPED &&
               std::chrono::steady_clock::now() < until) {
            if (!asked && status.dwCurrentState != SERVICE_START_PENDING) {
                if (!::ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
                    const DWORD error = ::GetLastError();
                    // Both errors mean that the state has moved on since the last query: the
                    // service has stopped, or takes no requests at the moment. The loop goes on
                    // and looks at the state again.
                    if (error != ERROR_SERVICE_NOT_ACTIVE &&
                        error != ERROR_SERVICE_CANNOT_ACCEPT_CTRL) {
                        return Refused("служба не остановлена", error);
                    }
                }
                asked = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (!::QueryServiceStatus(service.get(), &status)) break;
        }
        if (status.dwCurrentState == SERVICE_STOPPED) {
            cli::Write(stdout, std::string("Служба ") + kServiceName + " остановлена\n");
        } else {
            // Running out of time is not a failure. DeleteService below still marks the service,
            // and Windows removes it once it has stopped and its handles are closed.
            cli::Write(stderr, std::string("orbi3-station: служба ") + kServiceName +
                                   " не остановилась за " + std::to_string(kStopWait.count()) +
                                   " с; она будет удалена, когда остановится\n");
        }
    }
    if (!::DeleteService(service.get())) return Refused("служба не удалена", ::GetLastError());
    cli::Write(stdout, std::string("Служба ") + kServiceName + " удалена\n");
    return kExitOk;
}

// Blocks in the dispatcher until the service has stopped, so the state can live on this stack. The
// pointer is set before the dispatcher starts, because ServiceMain reads it at once.
int RunService(const ServiceBody& body) {
    Running service;
    service.body = &body;
    running = &service;
    // The table wants a writable name, hence the copy, and ends with an empty entry.
    std::wstring name = kServiceNameWide;
    SERVICE_TABLE_ENTRYW table[] = {{name.data(), ServiceMain}, {nullptr, nullptr}};
    if (!::StartServiceCtrlDispatcherW(table)) {
        const DWORD error = ::GetLastError();
        running = nullptr;
        // This error means that the process was not started by the service manager, as when the
        // command is typed in a console, so it counts as wrong usage.
        if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
            cli::Write(stderr,
                       "orbi3-station: режим service — для диспетчера служб Windows; "
                       "в консоли: orbi3-station run CONFIG.toml\n");
            return kExitUsage;
        }
        return Refused("служба не запущена", error);
    }
    running = nullptr;
    return service.exitCode;
}

}  // namespace station
