/*
 * Turns the error code of a failed write into advice for the player: the causes are tested in
 * turn, the first match returns its text, and a code that matches none is shown by its number.
 */
#include "core/shared/error_cause.h"

#include "platform/fs.h"

namespace core {

bool isHeldByAnotherProgram(const std::error_code& err) {
    constexpr int kSharingViolation = 32, kLockViolation = 33;
    // Equality of error codes compares category and value, so a 32 from another category doesn't
    // count as a sharing violation.
    return err == std::error_code(kSharingViolation, platform::ioCategory()) ||
           err == std::error_code(kLockViolation, platform::ioCategory());
}

std::string causeInPlayersWords(const std::error_code& err) {
    if (isHeldByAnotherProgram(err))
        return "Another program is using this file. If the game is running, close it and install again.";
    if (err == kReadOnlyFile)
        return "The game's file is read-only. Make it writable (clear Read-only in its properties) and install "
               "again.";
    if (platform::isDiskFull(err)) return "The game's drive is full. Make room on it and install again.";
    // The two not-found codes blame different sides: this one a folder missing in the game,
    // kNotFound the skin's own file.
    if (err == platform::error::kPathNotFound)
        return "The game has no folder for this file here (the tool makes no folders). Check that the game folder "
               "you picked is the game's own.";
    if (err == platform::error::kNotFound)
        return "The skin's file was gone when it was copied. Check the skin folder and install again.";
    if (platform::isAccessDenied(err))
        return "You may not write into the game's folder. Give yourself write rights there, or start the tool as a "
               "user who has them, and install again.";
    if (platform::isNameTooLong(err)) return "The path of the game's file is too long for its drive.";
    return "The file could not be written (system error " + std::to_string(err.value()) + ").";
}

}  // namespace core
