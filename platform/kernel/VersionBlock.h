#pragma once
// Inside the kernel area only: the VS_VERSIONINFO tree. A node is wLength, wValueLength, wType (1 text,
// 0 binary), a UTF-16 key with its terminator, padding to a DWORD, the value (characters for text, bytes for
// binary), padding, then the children, each on a DWORD boundary. Nothing is read that lies outside the node's
// parent.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct VersionNode {
    size_t Offset = 0; // within the block
    size_t Length = 0; // wLength
    bool Text = false;
    std::u16string Key;
    size_t ValueOffset = 0;
    size_t ValueBytes = 0;
    size_t ChildrenOffset = 0;
};

// The whole block checked: the root "VS_VERSION_INFO" inside `size` bytes, its fixed file info (signature
// 0xFEEF04BD) and every node below it. Gives the root's length.
bool ValidVersionBlock(const unsigned char* data, size_t size, size_t& blockLength);

// The node named by a path such as "\StringFileInfo\041204B0\FileVersion" (keys ignore ASCII case; "\" is the
// root). The block must have been found valid.
bool FindVersionNode(const unsigned char* block, size_t blockLength, const std::string& path, VersionNode& node);

// Every node of a valid block, parents before their children.
void ForEachVersionNode(
    const unsigned char* block, size_t blockLength, const std::function<void(const VersionNode&)>& visit);
