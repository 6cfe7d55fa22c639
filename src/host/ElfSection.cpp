/*
 * A named section is read from an ELF64 shared object by reading the file header, then the section
 * header table, then the section name string table. The headers are then walked, and each name is
 * compared with the one asked for. `FileReader` measures the file's length once when it opens, and
 * every read passes its `contains` check, so each offset and size taken from the file is tested
 * against that length first. The first check that fails ends the call with a message, and a file
 * without the section yields an empty optional.
 */
#include "host/ElfSection.h"

#include "effect/ByteOrder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <span>
#include <string>

namespace torvik {

namespace {

// ELF64 layout: the file header and the section header entries, with the
// offsets of the fields read here.
constexpr std::size_t elfHeaderSize = 64;
constexpr std::size_t sectionHeaderSize = 64;
constexpr std::uint8_t elfClass64 = 2;
constexpr std::uint8_t elfDataLittle = 1;
constexpr std::uint16_t elfTypeShared = 3;
constexpr std::uint32_t sectionTypeStrings = 3;
constexpr std::uint32_t sectionTypeNoBits = 8;
// e_shstrndx of a file whose string table index is kept in section 0.
constexpr std::uint16_t sectionIndexExtended = 0xFFFF;

// Only the `Elf64_Shdr` fields used here are kept: `sh_name` at 0, `sh_type` at 4, `sh_offset` at
// 24, `sh_size` at 32 and `sh_link` at 40.
struct SectionHeader {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
};

// The `table` must hold at least `index + 1` entries. Callers pass either the full table read for
// `count` entries or the single first entry with index 0.
SectionHeader sectionHeaderAt(std::span<const std::uint8_t> table, std::size_t index)
{
    const std::size_t at = index * sectionHeaderSize;
    SectionHeader header;
    header.name = readU32(table, at + 0);
    header.type = readU32(table, at + 4);
    header.offset = readU64(table, at + 24);
    header.size = readU64(table, at + 32);
    header.link = readU32(table, at + 40);
    return header;
}

class FileReader {
  public:
    // The length is taken by seeking to the end. A failed `tellg`, which returns -1, is clamped to
    // 0, so that nothing is readable.
    explicit FileReader(const std::filesystem::path& path) : stream(path, std::ios::binary)
    {
        if (stream) {
            stream.seekg(0, std::ios::end);
            length = std::uint64_t(std::max<std::streamoff>(stream.tellg(), 0));
        }
    }

    bool isOpen() const { return bool(stream); }
    std::uint64_t size() const { return length; }

    bool contains(std::uint64_t offset, std::uint64_t count) const
    {
        // The check is written as `count <= length - offset` so that `offset + count` is never
        // formed and cannot overflow. For example, offset 10 with count `UINT64_MAX` is refused.
        return offset <= length && count <= length - offset;
    }

    // The bytes at [offset, offset + count), or nothing when they are not all
    // inside the file or cannot be read.
    std::optional<std::vector<std::uint8_t>> read(std::uint64_t offset, std::uint64_t count)
    {
        if (!contains(offset, count))
            return std::nullopt;
        std::vector<std::uint8_t> bytes(count);
        // Clearing the stream resets a failure state left by an earlier read, which would
        // otherwise make this seek fail too.
        stream.clear();
        stream.seekg(std::streamoff(offset));
        stream.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(count));
        // A read that comes up short, for example on a file that shrank after its length was
        // taken, sets failbit and is refused.
        if (!stream)
            return std::nullopt;
        return bytes;
    }

  private:
    std::ifstream stream;
    std::uint64_t length = 0;
};

} // namespace

Result<std::optional<std::vector<std::uint8_t>>> readElfSection(const std::filesystem::path& file,
                                                                std::string_view sectionName)
{
    using Out = Result<std::optional<std::vector<std::uint8_t>>>;

    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return Out::failure("cannot be opened: no such file");
    if (error)
        return Out::failure("cannot be opened: " + error.message());
    if (std::filesystem::is_directory(status))
        return Out::failure("is a directory, not a module file");
    FileReader reader(file);
    if (!reader.isOpen())
        return Out::failure(std::string("cannot be opened: ") + std::strerror(errno));

    // At most 64 bytes are read, so a shorter file still gives what it has. This lets the magic
    // check tell a non-ELF file from a truncated ELF one.
    const auto header = reader.read(0, std::min<std::uint64_t>(reader.size(), elfHeaderSize));
    if (!header)
        return Out::failure("cannot be read");
    constexpr std::array<std::uint8_t, 4> magic{0x7F, 'E', 'L', 'F'};
    if (header->size() < magic.size() || !std::equal(magic.begin(), magic.end(), header->begin()))
        return Out::failure("is not an ELF file");
    if (header->size() < elfHeaderSize)
        return Out::failure("is truncated: the ELF header is incomplete");
    const std::span<const std::uint8_t> h(*header);
    // These are the `EI_CLASS` and `EI_DATA` bytes of `e_ident`.
    if (h[4] != elfClass64 || h[5] != elfDataLittle)
        return Out::failure("is not a 64-bit little-endian ELF file");
    // `e_type` lies at offset 16.
    if (readU16(h, 16) != elfTypeShared)
        return Out::failure("is not an ELF shared object");

    // `e_shoff` lies at 40, `e_shentsize` at 58, `e_shnum` at 60 and `e_shstrndx` at 62.
    const std::uint64_t tableOffset = readU64(h, 40);
    const std::uint64_t entrySize = readU16(h, 58);
    std::uint64_t count = readU16(h, 60);
    std::uint64_t namesIndex = readU16(h, 62);
    if (tableOffset == 0)
        return Out::failure("has no section headers");
    if (entrySize != sectionHeaderSize)
        return Out::failure("is damaged: its section headers are " + std::to_string(entrySize) + " bytes, not " +
                            std::to_string(sectionHeaderSize));

    // With many sections, the true count and string table index live in
    // section 0.
    if (count == 0 || namesIndex == sectionIndexExtended) {
        const auto first = reader.read(tableOffset, sectionHeaderSize);
        if (!first)
            return Out::failure("is truncated: its section headers lie beyond the end of the file");
        const SectionHeader zero = sectionHeaderAt(*first, 0);
        // Each value is taken from section 0 only when the header's own field signals it, so an
        // ordinary header keeps its own values.
        if (count == 0)
            count = zero.size;
        if (namesIndex == sectionIndexExtended)
            namesIndex = zero.link;
    }
    // Bounding `count` by the file length divided by 64 keeps `count * sectionHeaderSize` from
    // overflowing, and refuses a table larger than the file before anything is allocated. For
    // example, a 6400-byte file allows at most 100 sections.
    if (count == 0 || count > reader.size() / sectionHeaderSize)
        return Out::failure("is damaged: it claims " + std::to_string(count) + " sections");
    const auto table = reader.read(tableOffset, count * sectionHeaderSize);
    if (!table)
        return Out::failure("is truncated: its section headers lie beyond the end of the file");
    if (namesIndex >= count)
        return Out::failure("is damaged: its section name table is section " + std::to_string(namesIndex) + " of " +
                            std::to_string(count));

    const SectionHeader namesHeader = sectionHeaderAt(*table, std::size_t(namesIndex));
    // The name table must be of type `SHT_STRTAB`, which is 3.
    if (namesHeader.type != sectionTypeStrings)
        return Out::failure("is damaged: its section name table is not a string table");
    const auto names = reader.read(namesHeader.offset, namesHeader.size);
    if (!names)
        return Out::failure("is truncated: its section names lie beyond the end of the file");

    // Every section up to the match is checked, so a damaged name before it fails the whole call.
    for (std::size_t i = 0; i < count; ++i) {
        const SectionHeader section = sectionHeaderAt(*table, i);
        if (section.name >= names->size())
            return Out::failure("is damaged: section " + std::to_string(i) + " has its name outside the name table");
        const auto begin = names->begin() + std::ptrdiff_t(section.name);
        // The search stops at the end of the bytes read, so a last name without a closing zero is
        // refused rather than read past.
        const auto end = std::find(begin, names->end(), std::uint8_t(0));
        if (end == names->end())
            return Out::failure("is damaged: its section name table does not end its last name");
        // Both full ranges are compared, so a name that is only a prefix of the requested one, or
        // longer than it, does not match.
        if (!std::equal(begin, end, sectionName.begin(), sectionName.end()))
            continue;
        const std::string what = "section \"" + std::string(sectionName) + "\"";
        // An `SHT_NOBITS` section occupies no bytes in the file, so its offset and size point to
        // nothing to read.
        if (section.type == sectionTypeNoBits)
            return Out::failure("is damaged: its " + what + " has no content in the file");
        auto content = reader.read(section.offset, section.size);
        if (!content)
            return Out::failure("is truncated: its " + what + " lies beyond the end of the file");
        // The first section with the name is returned, and any later one with the same name is not
        // looked at.
        return std::optional(std::move(*content));
    }
    // When no section matched, the call succeeds with an empty optional, which the caller can tell
    // apart from a failure.
    return std::optional<std::vector<std::uint8_t>>();
}

} // namespace torvik
