// Writes zip and 7z archives with libarchive's writer: the test fixtures of the
// archive import, the fuzzer's seeds, the benchmark's archives and the demo's
// download.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct archive;

namespace fixtures {

enum class ArchiveFormat { ZipStored, ZipDeflated, SevenZip };

struct ArchiveItem {
    enum class Type { File, Folder, SymbolicLink };
    std::string name;  // UTF-8
    std::string data;  // a file's bytes, or a link's target
    Type type = Type::File;
};

struct ArchiveOptions {
    // The code page of a zip's names ("CP437": written without the UTF-8 flag);
    // empty: UTF-8 with the flag.
    std::string zipNameCharset;
    // Encrypts every entry of a zip (ZipCrypto) with this passphrase.
    std::string zipPassphrase;
    // A 7z's data stored, not compressed, and so its header too: plain bytes.
    bool sevenZipStored = false;
};

class ArchiveWriter {
public:
    ArchiveWriter(const std::filesystem::path& file, ArchiveFormat format, const ArchiveOptions& options = {});
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    void add(const ArchiveItem& item);
    // A file of `size` bytes whose data follows through write().
    void beginFile(const std::string& name, std::uint64_t size);
    void write(const void* data, std::size_t size);
    // Finishes the archive; throws std::runtime_error when anything failed.
    void close();

private:
    struct Output;
    std::unique_ptr<Output> output_;
    archive* archive_ = nullptr;
};

// The whole archive in one call.
void writeArchive(const std::filesystem::path& file, ArchiveFormat format, const std::vector<ArchiveItem>& items,
                  const ArchiveOptions& options = {});

// A 7z of a few kilobytes whose header, LZMA-compressed, declares `folders`
// empty folders named "a": tens of millions fit in some 25 KB, and a reader
// that believes the count allocates for every one before the first entry.
std::string sevenZipDeclaringFolders(std::uint64_t folders);

}  // namespace fixtures
