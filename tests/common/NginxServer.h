#pragma once
// A real nginx on a free loopback port, serving a folder the test fills (files, Range, gzip under /gzip/,
// "/redirect/?to=name" answering 302 to "/files/name", "/basic/" wanting user "user" and password "pass").

#include "tests/common/ChildProcess.h"
#include "tests/common/TempDir.h"

#include <memory>
#include <string>

class TNginxServer {
public:
    explicit TNginxServer(const std::string& root);
    ~TNginxServer();

    [[nodiscard]] int Port() const { return m_port; }
    [[nodiscard]] std::string Url(const std::string& path = "/") const;

    // False when nginx is not installed (the test then skips).
    static bool Available();

private:
    TTempDir m_tmp;
    int m_port = 0;
    std::unique_ptr<TChildProcess> m_process;
};
