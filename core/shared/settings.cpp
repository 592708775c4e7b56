#include "core/shared/settings.h"

#include <algorithm>

#include "core/shared/failure.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace core {

std::size_t GameDirRecord::length() const { return std::min<std::size_t>(bytes[0], kGameDirMax); }

std::string GameDirRecord::value() const {
    return std::string(reinterpret_cast<const char*>(bytes.data() + 1), length());
}

std::string_view cutToWholeCharacters(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // Character by character from the start: in a double-byte code page only
    // the lead bytes before it tell where a character begins.
    std::size_t end = 0;
    while (end < limit) {
        const std::size_t next = end + platform::firstCharacterSize(text.substr(end));
        if (next > limit) break;
        end = next;
    }
    return text.substr(0, end);
}

void GameDirRecord::assign(std::string_view text) {
    const std::string_view kept = cutToWholeCharacters(text, kGameDirMax);
    bytes[0] = static_cast<std::uint8_t>(kept.size());
    std::copy(kept.begin(), kept.end(), bytes.begin() + 1);
}

bool loadSettings(GameDirRecord& record, const std::string& path) {
    platform::File file;
    // "Settings.DAT" is the same file to Windows, so to the tool everywhere.
    if (platform::failed(file.open(platform::matchLastNameIgnoringCase(path), platform::File::Mode::OpenExisting)))
        return false;
    std::array<std::uint8_t, kRecordSize> buffer{};
    std::size_t got = 0;
    const std::error_code err = file.read(buffer.data(), buffer.size(), got);
    // Read only: nothing written can be lost when its close fails.
    (void)file.close();
    std::copy(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got), record.bytes.begin());
    if (got > 0) {
        // A length that counts positions the file doesn't hold, or more than
        // 100, is cut to what is there.
        const std::size_t held = got - 1;
        record.bytes[0] = static_cast<std::uint8_t>(std::min<std::size_t>({record.bytes[0], kGameDirMax, held}));
    }
    return !err && got == kRecordSize;
}

void saveSettings(const GameDirRecord& record, const std::string& path) {
    // The file the load reads, under its own name.
    if (const auto err = platform::writeFileAtomically(platform::matchLastNameIgnoringCase(path), record.bytes.data(),
                                                       record.bytes.size())) {
        throw IoError(err);
    }
}

}  // namespace core
