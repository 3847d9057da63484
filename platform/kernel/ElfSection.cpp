/*
 * Reads one named section out of an ELF file. File gives bounded whole reads at offsets, Reader
 * decodes fields in the file's byte order and width, and sectionAt turns a raw section header into
 * a Section. ReadElfSection checks the identification bytes and reads the file header for the
 * section table's place. It then takes extended counts from section 0, loads the section name
 * table and walks the table until a name matches.
 */
#include "platform/kernel/ElfSection.h"

#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class File {
public:
    explicit File(const std::string& path)
        : m_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        struct stat st { };
        // Only a regular file keeps its descriptor; its size bounds every later read.
        if (m_fd >= 0 && fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode))
            m_size = static_cast<uint64_t>(st.st_size);
        else if (m_fd >= 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~File()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    [[nodiscard]] bool Open() const { return m_fd >= 0; }

    // Whole reads inside the file only.
    bool Read(uint64_t offset, uint64_t length, void* out) const
    {
        // Written so nothing can overflow: with a size of 100, offset 90 and length 20 fail
        // because 20 exceeds 100 - 90.
        if (offset > m_size || length > m_size - offset)
            return false;
        auto* p = static_cast<char*>(out);
        while (length > 0) {
            const ssize_t n = pread(m_fd, p, length, static_cast<off_t>(offset));
            // pread may return fewer bytes than asked; the loop goes on, and 0 (end of file) or an
            // error fails the read.
            if (n <= 0)
                return false;
            p += n;
            offset += static_cast<uint64_t>(n);
            length -= static_cast<uint64_t>(n);
        }
        return true;
    }

private:
    int m_fd;
    uint64_t m_size = 0;
};

// Fields in the file's own byte order, whatever the host's.
struct Reader {
    bool is64;
    bool bigEndian;

    uint16_t u16(const unsigned char* p) const
    {
        return bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
    }
    uint32_t u32(const unsigned char* p) const
    {
        // Built from two 16-bit halves: little-endian bytes 01 02 03 04 give a = 0x0201, b =
        // 0x0403 and the value 0x04030201.
        const uint32_t a = u16(p), b = u16(p + 2);
        return bigEndian ? a << 16 | b : b << 16 | a;
    }
    uint64_t u64(const unsigned char* p) const
    {
        const uint64_t a = u32(p), b = u32(p + 4);
        return bigEndian ? a << 32 | b : b << 32 | a;
    }
};

struct Section {
    uint32_t name = 0, type = 0, link = 0;
    uint64_t offset = 0, size = 0;
};

Section sectionAt(const Reader& r, const unsigned char* h)
{
    Section s;
    s.name = r.u32(h);
    s.type = r.u32(h + 4);
    if (r.is64) {
        s.offset = r.u64(h + 24);
        s.size = r.u64(h + 32);
        s.link = r.u32(h + 40);
    } else {
        s.offset = r.u32(h + 16);
        s.size = r.u32(h + 20);
        s.link = r.u32(h + 24);
    }
    return s;
}

} // namespace

bool ReadElfSection(
    const std::string& path, const std::string& sectionName, size_t maxSize, std::string& bytes, DWORD& error)
{
    bytes.clear();
    File file(path);
    if (!file.Open()) {
        error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    unsigned char ident[EI_NIDENT];
    if (!file.Read(0, EI_NIDENT, ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0
        || (ident[EI_CLASS] != ELFCLASS32 && ident[EI_CLASS] != ELFCLASS64)
        || (ident[EI_DATA] != ELFDATA2LSB && ident[EI_DATA] != ELFDATA2MSB)) {
        error = ERROR_BAD_EXE_FORMAT;
        return false;
    }
    const Reader r { ident[EI_CLASS] == ELFCLASS64, ident[EI_DATA] == ELFDATA2MSB };
    // From here every failure that does not set its own code reports a damaged file.
    error = ERROR_INVALID_DATA;

    // Sized for the larger 64-bit header so one buffer serves both classes.
    unsigned char header[sizeof(Elf64_Ehdr)];
    const size_t headerSize = r.is64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    if (!file.Read(0, headerSize, header))
        return false;
    const uint64_t shoff = r.is64 ? r.u64(header + 40) : r.u32(header + 32);
    const uint16_t shentsize = r.u16(header + (r.is64 ? 58 : 46));
    uint64_t shnum = r.u16(header + (r.is64 ? 60 : 48));
    uint32_t shstrndx = r.u16(header + (r.is64 ? 62 : 50));
    const size_t minEntry = r.is64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
    if (shoff == 0) {
        error = ERROR_RESOURCE_TYPE_NOT_FOUND; // no section table at all
        return false;
    }
    // Only the first minEntry bytes of each entry are read, at a stride of shentsize, so a smaller
    // entry would be cut short.
    if (shentsize < minEntry)
        return false;

    unsigned char entry[sizeof(Elf64_Shdr)];
    // Many sections: the real count and the names' index stand in section 0.
    if (shnum == 0 || shstrndx == SHN_XINDEX) {
        if (!file.Read(shoff, minEntry, entry))
            return false;
        const Section first = sectionAt(r, entry);
        if (shnum == 0)
            shnum = first.size;
        if (shstrndx == SHN_XINDEX)
            shstrndx = first.link;
    }
    // The last test keeps shoff + index * shentsize from wrapping for every index below shnum.
    if (shnum == 0 || shstrndx >= shnum || shnum > (UINT64_MAX - shoff) / shentsize)
        return false;

    auto readSection = [&](uint64_t index, Section& s) {
        if (!file.Read(shoff + index * shentsize, minEntry, entry))
            return false;
        s = sectionAt(r, entry);
        return true;
    };
    Section names;
    // The name table is capped at 64 MiB before a buffer of its size is allocated.
    if (!readSection(shstrndx, names) || names.type != SHT_STRTAB || names.size > (64u << 20))
        return false;
    std::string nameTable(names.size, '\0');
    if (!file.Read(names.offset, names.size, nameTable.data()))
        return false;

    for (uint64_t i = 0; i < shnum; ++i) {
        Section s;
        if (!readSection(i, s))
            return false;
        if (s.name >= nameTable.size())
            continue;
        // A name offset with no terminating NUL after it in the table is skipped instead of read
        // past.
        const size_t end = nameTable.find('\0', s.name);
        if (end == std::string::npos || nameTable.compare(s.name, end - s.name, sectionName) != 0)
            continue;
        // The first section whose name matches decides: one with no bytes in the file or larger
        // than maxSize fails with ERROR_INVALID_DATA, the code set earlier.
        if (s.type == SHT_NOBITS || s.size > maxSize)
            return false;
        bytes.resize(s.size);
        if (!file.Read(s.offset, s.size, bytes.data())) {
            bytes.clear();
            return false;
        }
        error = ERROR_SUCCESS;
        return true;
    }
    error = ERROR_RESOURCE_TYPE_NOT_FOUND;
    return false;
}
