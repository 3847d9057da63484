#pragma once
// Version resources: a program carries its version block (VS_VERSIONINFO) in the ELF section ".vsversion",
// made by the build (cmake/VersionBlock.cmake). These functions read it from any ELF file; other files have
// none. Text values come out in the system code page.

#include "platform/kernel/WinTypes.h"

// Bytes needed for GetFileVersionInfoA; 0 with the reason in GetLastError() when the file has no readable
// block: ERROR_FILE_NOT_FOUND, ERROR_BAD_EXE_FORMAT (no ELF file), ERROR_RESOURCE_TYPE_NOT_FOUND (no
// section) or ERROR_INVALID_DATA (a damaged file or block). *handle, when given, is set to 0.
DWORD GetFileVersionInfoSizeA(const char* fileName, DWORD* handle);
// Fills data with the block and what VerQueryValueA needs beside it; fails with ERROR_INSUFFICIENT_BUFFER
// when length is less than GetFileVersionInfoSizeA gave.
BOOL GetFileVersionInfoA(const char* fileName, DWORD handle, DWORD length, void* data);
// subBlock: "\" for the fixed file info, "\VarFileInfo\Translation" for the table of language and code page
// pairs, "\StringFileInfo\<lang><codepage>\<name>" for a text (null-terminated; *valueLength counts its bytes
// with the terminator). FALSE when the path is absent. block must come from GetFileVersionInfoA.
BOOL VerQueryValueA(const void* block, const char* subBlock, void** value, UINT* valueLength);

// The user's language from the locale (LC_ALL, else LC_MESSAGES, else LANG): ko 0x0412, ja 0x0411,
// en-US 0x0409, ...; en-US for the C locale and languages not in the table.
LANGID GetUserDefaultLangID();
