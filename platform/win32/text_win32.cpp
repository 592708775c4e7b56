// Text in the ANSI code page, as the system reads it: a double-byte code page
// has lead bytes, and the system lowers its own text.
#include <windows.h>

#include "platform/text.h"

namespace platform {

std::size_t firstCharacterSize(std::string_view text) {
    if (text.empty()) return 0;
    return text.size() >= 2 && ::IsDBCSLeadByte(static_cast<BYTE>(text[0])) ? 2 : 1;
}

std::string toLowerNative(std::string_view text) {
    std::string lowered(text);
    if (!lowered.empty()) ::CharLowerBuffA(lowered.data(), static_cast<DWORD>(lowered.size()));
    return lowered;
}

}  // namespace platform
