// The program file on Windows: the module file name of the process.
#include <windows.h>

#include <shellapi.h>

#include "platform/process.h"
#include "platform/text.h"

#include <cstdint>
#include <vector>

namespace platform {

std::string programPath() {
    std::vector<char> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD length = ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A name that fills the whole buffer was cut: try a larger one.
        if (length < buffer.size()) return std::string(buffer.data(), length);
        if (buffer.size() > 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string defaultCommandLineLibrary() {
    const std::string program = programPath();
    const auto separator = program.find_last_of("\\/");
    if (separator == std::string::npos) return ".";
    // "C:\\" stays a root; "C:" alone would be drive C's working directory.
    return program.substr(0, separator == 2 && program[1] == ':' ? 3 : separator);
}

std::vector<CommandLineArgument> commandLineArguments(int, char**) {
    std::vector<CommandLineArgument> arguments;
    int count = 0;
    LPWSTR* const wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) return arguments;
    for (int i = 1; i < count; ++i) {
        CommandLineArgument argument;
        if (!narrowFromWide(wide[i], argument.text)) argument = {narrowForDisplay(wide[i]), false};
        arguments.push_back(std::move(argument));
    }
    ::LocalFree(wide);
    return arguments;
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

bool ownsConsoleAlone() {
    DWORD processes[2];
    // Input from a file or a pipe: someone else reads the output.
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    return ::GetConsoleProcessList(processes, 2) == 1 && input && input != INVALID_HANDLE_VALUE &&
           ::GetFileType(input) == FILE_TYPE_CHAR;
}

void showNarrowTextOnConsole() {
    ::SetConsoleOutputCP(::GetACP());
}

// Large pages on Windows need the "lock pages in memory" privilege, which a
// player's account doesn't have.
void preferLargePages(void*, std::size_t) {}

// The Windows heap keeps freed memory for reuse of its own accord.
void keepFreedMemoryForReuse() {}

}  // namespace platform
