// Why a file of the game couldn't be written, in a player's words: the
// tooltip of a status line "Error <name>".
#pragma once

#include <string>
#include <system_error>

#include "platform/error.h"

namespace core {

// Windows' own code for a read-only file. The platform answers access denied
// for one, as Windows' copy does; a caller that looked at the file tells the
// two apart with this code.
inline const std::error_code kReadOnlyFile{6009, platform::ioCategory()};

// Whether another program holds the file open without sharing it (Windows'
// sharing and lock violations): the running game holds its files so.
bool isHeldByAnotherProgram(const std::error_code& err);

// One sentence or two: what went wrong and what the player can do about it.
std::string causeInPlayersWords(const std::error_code& err);

}  // namespace core
