#pragma once
// Inside the kernel area only: reads one section of an ELF file. Every offset and size in the file is checked
// against the file before it is used.

#include "platform/kernel/WinTypes.h"

#include <string>

// True with the section's bytes. False with the reason: ERROR_FILE_NOT_FOUND (no such file or not readable),
// ERROR_BAD_EXE_FORMAT (no ELF file), ERROR_INVALID_DATA (a damaged ELF file or a section larger than
// maxSize), ERROR_RESOURCE_TYPE_NOT_FOUND (no such section).
bool ReadElfSection(
    const std::string& path, const std::string& sectionName, size_t maxSize, std::string& bytes, DWORD& error);
