#include "support/FileVerInfo.h"

#include "platform/kernel/ProgramFile.h"
#include "platform/kernel/VersionInfo.h"

#include <cstdio>
#include <cstring>

void TFileVerInfo::SetFileName(const std::string& Value)
{
    m_fileName = Value;
    m_buffer.clear();
    m_valid = false;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(m_fileName.c_str(), &handle);
    if (size == 0)
        return;
    m_buffer.resize(size);
    m_valid = GetFileVersionInfoA(m_fileName.c_str(), handle, size, m_buffer.data()) != FALSE;
    if (!m_valid)
        m_buffer.clear();
}

void TFileVerInfo::Loaded()
{
    if (!m_fileName.empty())
        return;
    const std::string self = ProgramFilePath();
    if (!self.empty())
        SetFileName(self);
}

std::string TFileVerInfo::GetTranslation() const
{
    if (!m_valid)
        return {};
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(m_buffer.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4)
        return {};
    const auto* table = static_cast<const unsigned char*>(value);
    const size_t count = length / 4;
    const LANGID user = GetUserDefaultLangID();
    size_t chosen = 0;
    for (size_t i = 0; i < count; ++i)
        if ((table[i * 4] | table[i * 4 + 1] << 8) == user)
            chosen = i;
    const unsigned language = table[chosen * 4] | table[chosen * 4 + 1] << 8;
    const unsigned codePage = table[chosen * 4 + 2] | table[chosen * 4 + 3] << 8;
    char text[9];
    std::snprintf(text, sizeof text, "%04X%04X", language, codePage);
    return text;
}

std::string TFileVerInfo::QueryValue(const std::string& Path) const
{
    if (!m_valid)
        return {};
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(m_buffer.data(), Path.c_str(), &value, &length) || !value)
        return {};
    const auto* text = static_cast<const char*>(value);
    return std::string(text, strnlen(text, length));
}

std::string TFileVerInfo::GetStringValue(const std::string& Name) const
{
    return QueryValue("\\StringFileInfo\\" + GetTranslation() + "\\" + Name);
}

std::string TFileVerInfo::GetFileVersion() const
{
    return GetStringValue("FileVersion");
}
