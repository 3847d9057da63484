/*
 * Starts a tinyproxy child process on a free loopback port and keeps it running for the object's
 * lifetime. The constructor writes the proxy's configuration from a template into the object's
 * temporary folder. It then runs tinyproxy in the foreground on that configuration and waits for
 * the port to answer. If no attempt gets a proxy listening, it throws with the proxy's output and
 * log. Log reads the log file the configuration points into that same folder.
 */
#include "tests/common/TinyProxy.h"

#include "tests/common/TestHttpServer.h"

#include <stdexcept>
#include <unistd.h>

namespace {
constexpr const char* TinyProxyPath = "/usr/bin/tinyproxy";
}

bool TTinyProxy::Available() { return ::access(TinyProxyPath, X_OK) == 0; }

TTinyProxy::TTinyProxy()
{
    const std::string tmp = m_tmp.Path().string();
    // At most five attempts, each with a newly chosen port and a rewritten configuration. The loop
    // ends at the first process that both listens and is still running.
    for (int attempt = 0; attempt < 5 && !m_process; ++attempt) {
        m_port = FreeLoopbackPort();
        const std::string conf = m_tmp.File("tinyproxy.conf");
        WriteWholeFile(conf, FillTemplate(std::string(VUMBLE_SOURCE_DIR) + "/tests/common/conf/tinyproxy.conf.in",
                                          {{"PORT", std::to_string(m_port)}, {"TMP", tmp}}));
        auto p = std::make_unique<TChildProcess>(std::vector<std::string>{TinyProxyPath, "-d", "-c", conf},
                                                 m_tmp.File("tinyproxy.out"));
        // A listening port alone is not enough, because something else could hold it. The child
        // must still be running as well, otherwise this attempt's process object is dropped.
        if (WaitForLoopbackPort(m_port, std::chrono::seconds(5)) && p->Running())
            m_process = std::move(p);
    }
    if (!m_process)
        throw std::runtime_error("tinyproxy did not start: " + ReadWholeFile(m_tmp.File("tinyproxy.out")) + Log());
}

// Ends the proxy before the members are destroyed, the temporary folder it writes into among them.
TTinyProxy::~TTinyProxy() { m_process.reset(); }

std::string TTinyProxy::Log() const { return ReadWholeFile(m_tmp.File("tinyproxy.log")); }
