// The running program as the system knows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "platform/error.h"

namespace platform {

// The full path of the program file this process runs, whatever name it was
// started by (a link, another argv[0]). Empty after a failure.
[[nodiscard]] std::error_code programPath(std::string& path);

// The skin library a command-line import uses when it is given none: the
// working directory ("."), or on Windows the program's own folder, because
// archives dropped onto the program in Explorer start it elsewhere (the
// working directory where the system can't tell that folder).
std::string defaultCommandLineLibrary();

struct CommandLineArgument {
    std::string text;           // in the narrow encoding; for showing only when not representable
    bool representable = true;  // false: the narrow encoding can't hold it ("?" in `text` for what it can't)
};

// The program's arguments (without the program name) in the narrow encoding.
// On Windows they are read from the wide command line: the narrow argv holds
// look-alikes or "?" for what the ANSI code page can't hold. None after a
// failure (the system splitting the command line out of memory).
[[nodiscard]] std::error_code commandLineArguments(int argc, char** argv, std::vector<CommandLineArgument>& arguments);

// Whether a process of this id is running (or may be: one we may not look at
// counts as running, and so does an id the system can't hold).
bool isProcessRunning(std::uint64_t process);

// Whether this process is alone on its console, reading from it: on Windows a
// console program started by a drop or a double click in Explorer, whose
// window closes as soon as it ends. Never on POSIX.
bool ownsConsoleAlone();

// Makes the console show the narrow encoding (Windows' consoles start in the
// OEM code page); nothing on POSIX.
void showNarrowTextOnConsole();

// Asks the system to back a large buffer that is about to be written whole
// with large pages: one page fault per 2 MiB instead of per 4 KiB, which
// counts on virtual machines, where a fault is dear. On Linux, transparent
// huge pages (where they are enabled at all); elsewhere, and for buffers
// smaller than a large page, nothing.
void preferLargePages(void* data, std::size_t size);

// Keeps memory the program frees for its next use rather than handing it back
// to the system at once: glibc returns a freed block of more than 128 KiB
// (and the top of its heap) straight away, and the next list fill of the same
// size takes it back one page fault at a time. Blocks of 32 MiB and more (a
// decoded preview) still go back when freed. Called once, at start-up;
// elsewhere nothing.
void keepFreedMemoryForReuse();

// The program file named `name` (without ".exe") in the running program's
// folder; on Windows with ".exe" after it. The name alone where the system
// can't tell the running program's folder.
std::string programBeside(const std::string& name);

// The machine's physical memory in bytes, never 0 after a success.
[[nodiscard]] std::error_code physicalMemory(std::uint64_t& bytes);

// Caps the memory this process may take at `bytes`, so that an allocation
// past it fails (std::bad_alloc, a library's ENOMEM) instead of the system
// running out: on Linux its address space (setrlimit), on Windows its
// committed memory (a job object of its own). Nothing under AddressSanitizer,
// which reserves terabytes of address space at start.
[[nodiscard]] std::error_code limitMemory(std::uint64_t bytes);

// From here on, SIGINT, SIGTERM and SIGHUP (on Windows the console's Ctrl+C,
// Ctrl+Break, close, log-off and shut-down) only set a flag that
// interruptionRequested() reads; a write to a closed pipe fails with EPIPE
// instead of ending the process.
void catchInterruptions();
bool interruptionRequested();
// The process has cleaned up after an interruption: on Windows a closing
// console waits for this (for a few seconds) before it ends the process.
void interruptionHandled();

// Whether the reader of standard output has gone (a pipe whose other end is
// closed, as `| head` leaves it), found without writing. On Windows only a
// write tells: there always false.
bool standardOutputClosed();

// Whether standard error is a terminal (a console on Windows).
bool standardErrorIsTerminal();

}  // namespace platform
