// The install record from arbitrary bytes, as a damaged or foreign file in a
// car folder would hold them. Whatever it holds, reading never fails other
// than by answering "no record", and a record read back writes the very same
// bytes again (a former version's record: the same record, in the present
// version): nothing of a damaged record is taken for a sound one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/install/install_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto record = core::parseRecord(bytes);
    if (!record) return 0;
    const std::string written = core::serializeRecord(*record);
    const bool formerVersion = bytes.substr(0, 18) == "GLARV-INSTALLED 1\n";
    const auto again = formerVersion ? core::parseRecord(written) : record;
    if (!again || core::serializeRecord(*again) != (formerVersion ? std::string_view(written) : bytes)) {
        std::fprintf(stderr, "a record of %zu bytes reads as one that writes other bytes\n", size);
        std::abort();
    }
    return 0;
}
