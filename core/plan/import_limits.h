// How much work one archive may cost the import: the planner refuses an
// archive over these bounds before any data is read, the reader stops at them.
#pragma once

#include <cstdint>

namespace core {

struct ImportLimits {
    // 1 GiB: a real texture is at most a few hundred MB (an 8192 x 8192 DDS with
    // its mipmaps, uncompressed, is about 350 MB).
    std::uint64_t maxEntryBytes = 1ull << 30;
    // 8 GiB decoded per reading of an archive, written or passed over: a pack
    // of some twenty skins of full-size textures, and far less than a bomb's
    // expansion can reach.
    std::uint64_t maxArchiveBytes = 8ull << 30;
    // 1 GiB decoded of entries that aren't written, where passing over an
    // entry decodes it (7z, RAR; a zip seeks past it): a real pack's extras
    // (livery templates, previews) come to a few hundred MB; decoding 1 GiB
    // takes seconds, and a small archive can't hide more in front of its skins.
    std::uint64_t maxUnwrittenBytes = 1ull << 30;
};

}  // namespace core
