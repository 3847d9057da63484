#include "net/UAsync.h"

#include <algorithm>

int32_t TCallbackStream::Write(const void* Buffer, int32_t Count)
{
    const int32_t written = TMemoryStream::Write(Buffer, Count);
    if (!OnWrite)
        return written;
    int32_t c = Count;
    OnWrite(this, Buffer, c);
    return std::min(c, written);
}
