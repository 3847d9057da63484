#pragma once
// A raw client connection to a Unix-domain socket, for tests that speak to a server below its own client.

#include <string>

// The connected descriptor, or -1 when the connection cannot be made.
int ConnectUnixSocket(const std::string& path);
