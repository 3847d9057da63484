#pragma once
// A real tinyproxy on a free loopback port, for the proxy settings. It adds "Via: 1.1 vumbletestproxy ..."
// to what it forwards, so a server can tell a request came through it.

#include "tests/common/ChildProcess.h"
#include "tests/common/TempDir.h"

#include <memory>
#include <string>

class TTinyProxy {
public:
    TTinyProxy();
    ~TTinyProxy();

    [[nodiscard]] int Port() const { return m_port; }
    // "127.0.0.1:port"
    [[nodiscard]] std::string HostPort() const { return "127.0.0.1:" + std::to_string(m_port); }
    [[nodiscard]] std::string Log() const;

    static bool Available();
    static constexpr const char* ViaName = "vumbletestproxy";

private:
    TTempDir m_tmp;
    int m_port = 0;
    std::unique_ptr<TChildProcess> m_process;
};
