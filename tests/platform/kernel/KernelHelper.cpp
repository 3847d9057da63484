// A second process for the kernel tests: reads one command a line and answers one line.
//   mutex <name>        -> "created <last error>"
//   wait <ms>           -> "wait <result>"
//   release             -> "release <0|1> <last error>"
//   map <name> <size>   -> "map <last error> <first byte>" (or "map failed <last error>")
//   fill <byte>         -> "filled"
//   exit                -> ends the process without releasing or closing anything

#include "platform/kernel/FileMapping.h"
#include "platform/kernel/Mutex.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

int main()
{
    HANDLE mutex = nullptr;
    unsigned char* view = nullptr;
    size_t viewSize = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "mutex") {
            std::string name;
            in >> name;
            mutex = CreateMutexA(nullptr, FALSE, name.c_str());
            std::printf("created %u\n", GetLastError());
        } else if (command == "wait") {
            unsigned ms = 0;
            in >> ms;
            std::printf("wait %u\n", WaitForSingleObject(mutex, ms));
        } else if (command == "release") {
            const BOOL ok = ReleaseMutex(mutex);
            std::printf("release %d %u\n", ok, GetLastError());
        } else if (command == "map") {
            std::string name;
            in >> name >> viewSize;
            HANDLE mapping = CreateFileMappingA(
                INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(viewSize), name.c_str());
            const DWORD created = GetLastError();
            view = mapping ? static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, viewSize))
                           : nullptr;
            if (view)
                std::printf("map %u %u\n", created, view[0]);
            else
                std::printf("map failed %u\n", GetLastError());
        } else if (command == "fill") {
            int byte = 0;
            in >> byte;
            if (view)
                std::memset(view, byte, viewSize);
            std::printf("filled\n");
        } else if (command == "exit") {
            std::fflush(stdout);
            std::_Exit(0);
        }
        std::fflush(stdout);
    }
    return 0;
}
