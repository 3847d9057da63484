/*
 * Starts nginx on a free loopback port with a configuration filled from a template and retries on
 * new ports until it listens. Its configuration, pid file, logs and output all live in the
 * object's temporary folder.
 */
#include "tests/common/NginxServer.h"

#include "tests/common/TestHttpServer.h"

#include <stdexcept>
#include <unistd.h>

namespace {
constexpr const char* NginxPath = "/usr/sbin/nginx";
}

bool TNginxServer::Available() { return ::access(NginxPath, X_OK) == 0; }

TNginxServer::TNginxServer(const std::string& root)
{
    const std::string tmp = m_tmp.Path().string();
    // Each of up to five attempts picks a new port and rewrites nginx.conf, because the port can
    // be taken between picking it and binding it. The loop stops at the first process it keeps.
    for (int attempt = 0; attempt < 5 && !m_process; ++attempt) {
        m_port = FreeLoopbackPort();
        const std::string conf = m_tmp.File("nginx.conf");
        WriteWholeFile(conf, FillTemplate(std::string(VUMBLE_SOURCE_DIR) + "/tests/common/conf/nginx.conf.in",
                                          {{"PORT", std::to_string(m_port)},
                                           {"ROOT", root},
                                           {"TMP", tmp}}));
        // One process as the current user: no workers that would switch to another user.
        auto p = std::make_unique<TChildProcess>(
            std::vector<std::string>{NginxPath, "-p", tmp, "-c", conf, "-g",
                                     "daemon off; master_process off; pid " + tmp + "/nginx.pid; error_log " + tmp +
                                         "/error.log;"},
            m_tmp.File("nginx.out"));
        // The process is kept only when the port answers within five seconds and it still runs;
        // otherwise its object is dropped at the end of the attempt.
        if (WaitForLoopbackPort(m_port, std::chrono::seconds(5)) && p->Running())
            m_process = std::move(p);
    }
    if (!m_process)
        throw std::runtime_error("nginx did not start: " + ReadWholeFile(m_tmp.File("error.log")) +
                                 ReadWholeFile(m_tmp.File("nginx.out")));
}

TNginxServer::~TNginxServer() { m_process.reset(); }

std::string TNginxServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}
