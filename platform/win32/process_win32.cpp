// The program file on Windows: the module file name of the process.
#include <windows.h>

#include <shellapi.h>

#include "platform/process.h"
#include "platform/text.h"

#include <cstdint>
#include <atomic>
#include <vector>

namespace platform {

namespace {

std::error_code errorCode(DWORD err) { return {static_cast<int>(err), ioCategory()}; }

}  // namespace

std::error_code programPath(std::string& path) {
    path.clear();
    std::vector<char> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD length = ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return errorCode(::GetLastError());
        // A name that fills the whole buffer was cut: try a larger one.
        if (length < buffer.size()) {
            path.assign(buffer.data(), length);
            return {};
        }
        if (buffer.size() > 32768) return errorCode(ERROR_FILENAME_EXCED_RANGE);
        buffer.resize(buffer.size() * 2);
    }
}

std::string defaultCommandLineLibrary() {
    std::string program;
    // Unknown: the working directory (program stays empty).
    (void)programPath(program);
    const auto separator = program.find_last_of("\\/");
    if (separator == std::string::npos) return ".";
    // "C:\\" stays a root; "C:" alone would be drive C's working directory.
    return program.substr(0, separator == 2 && program[1] == ':' ? 3 : separator);
}

std::error_code commandLineArguments(int, char**, std::vector<CommandLineArgument>& arguments) {
    arguments.clear();
    int count = 0;
    LPWSTR* const wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) return errorCode(::GetLastError());
    for (int i = 1; i < count; ++i) {
        CommandLineArgument argument;
        if (failed(narrowFromWide(wide[i], argument.text))) argument = {narrowForDisplay(wide[i]), false};
        arguments.push_back(std::move(argument));
    }
    ::LocalFree(wide);
    return {};
}

bool isProcessRunning(std::uint64_t process) {
    const auto id = static_cast<DWORD>(process);
    if (id != process) return true;
    const HANDLE handle = ::OpenProcess(SYNCHRONIZE, FALSE, id);
    // No such process is an invalid parameter; any other refusal (access
    // denied to another user's process) means it is there.
    if (!handle) return ::GetLastError() != ERROR_INVALID_PARAMETER;
    // An ended process stays openable while anyone holds a handle to it.
    const bool running = ::WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
    ::CloseHandle(handle);
    return running;
}

std::string programBeside(const std::string& name) {
    std::string program;
    // Unknown: the name alone (program stays empty).
    (void)programPath(program);
    const auto separator = program.find_last_of("\\/");
    return (separator == std::string::npos ? std::string() : program.substr(0, separator + 1)) + name + ".exe";
}

std::error_code physicalMemory(std::uint64_t& bytes) {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status)) return errorCode(::GetLastError());
    if (status.ullTotalPhys == 0) return errorCode(ERROR_NOT_SUPPORTED);
    bytes = status.ullTotalPhys;
    return {};
}

std::error_code limitMemory(std::uint64_t bytes) {
    // A job of its own, never closed: the limit holds until the process ends.
    // Since Windows 8 a process already in a job (a terminal's, a debugger's)
    // may join a nested one.
    const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (!job) return errorCode(::GetLastError());
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    info.ProcessMemoryLimit = static_cast<SIZE_T>(bytes);
    if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info) ||
        !::AssignProcessToJobObject(job, ::GetCurrentProcess())) {
        const DWORD err = ::GetLastError();
        ::CloseHandle(job);
        return errorCode(err);
    }
    return {};
}

namespace {

std::atomic<bool> interrupted{false};
HANDLE handled = nullptr;  // set once the program has cleaned up

BOOL WINAPI onConsoleEvent(DWORD event) {
    interrupted = true;
    // For Ctrl+C and Ctrl+Break the process goes on; for a close, log-off or
    // shut-down Windows ends it when this returns: wait for the clean-up
    // (Windows itself allows five seconds).
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && handled) ::WaitForSingleObject(handled, 4000);
    return TRUE;
}

}  // namespace

void catchInterruptions() {
    if (!handled) handled = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool interruptionRequested() { return interrupted; }

void interruptionHandled() {
    if (handled) ::SetEvent(handled);
}

bool standardOutputClosed() { return false; }

bool standardErrorIsTerminal() {
    DWORD mode = 0;
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    return error && error != INVALID_HANDLE_VALUE && ::GetConsoleMode(error, &mode);
}

bool ownsConsoleAlone() {
    DWORD processes[2];
    // Input from a file or a pipe: someone else reads the output.
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    return ::GetConsoleProcessList(processes, 2) == 1 && input && input != INVALID_HANDLE_VALUE &&
           ::GetFileType(input) == FILE_TYPE_CHAR;
}

void showNarrowTextOnConsole() { ::SetConsoleOutputCP(::GetACP()); }

// Large pages on Windows need the "lock pages in memory" privilege, which a
// player's account doesn't have.
void preferLargePages(void*, std::size_t) {}

// The Windows heap keeps freed memory for reuse of its own accord.
void keepFreedMemoryForReuse() {}

}  // namespace platform
