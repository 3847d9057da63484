/*
 * Opens a Unix-domain stream socket and connects it to the given path; on a failed connect the
 * descriptor is closed and -1 is returned.
 */
#include "tests/common/UnixSocket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int ConnectUnixSocket(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}
