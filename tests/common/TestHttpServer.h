#pragma once
// A small scriptable HTTP/1.1 server on 127.0.0.1 for exact replies: the handler writes whatever bytes it
// wants (status lines, pieces, pauses, cut bodies). Requests are recorded for assertions.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

struct TTestRequest {
    std::string method;
    std::string target;  // as sent: origin form ("/a?b") or absolute form through a proxy ("http://h/a")
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string raw;     // request line and headers as received

    // The first header of that name (ignoring case), or "".
    [[nodiscard]] std::string Header(std::string_view name) const;
    [[nodiscard]] bool HasHeader(std::string_view name) const;
    // Every header of that name, in order.
    [[nodiscard]] std::vector<std::string> Headers(std::string_view name) const;
    // Host and path of the target (absolute form split, origin form completed from the Host header).
    [[nodiscard]] std::string Host() const;
    [[nodiscard]] std::string Path() const; // path and query
};

class TTestConnection {
public:
    explicit TTestConnection(int fd) : m_fd(fd) {}
    // Writes the bytes; false when the peer has gone.
    bool Send(std::string_view bytes);
    // Sends a whole response with Content-Length and the given extra header lines ("Name: value").
    bool Reply(int code, std::string_view reason, std::string_view body,
               const std::vector<std::string>& headers = {});
    void SleepMs(int ms);
    // Ends the connection now (no further request is read on it).
    void Close();
    [[nodiscard]] bool Closed() const { return m_closed; }

private:
    int m_fd;
    bool m_closed = false;
};

class TTestHttpServer {
public:
    using Handler = std::function<void(const TTestRequest&, TTestConnection&)>;

    explicit TTestHttpServer(Handler handler);
    ~TTestHttpServer();
    TTestHttpServer(const TTestHttpServer&) = delete;
    TTestHttpServer& operator=(const TTestHttpServer&) = delete;

    [[nodiscard]] int Port() const { return m_port; }
    [[nodiscard]] std::string Url(std::string_view path = "/") const;
    [[nodiscard]] std::vector<TTestRequest> Requests() const;
    [[nodiscard]] size_t RequestCount() const;
    void ClearRequests();
    // Answer "Expect: 100-continue" with an interim 100 before reading the body (default on).
    void SetAutoContinue(bool on) { m_autoContinue = on; }

private:
    void AcceptLoop();
    void Serve(int fd);

    Handler m_handler;
    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_autoContinue{true};
    std::thread m_acceptThread;
    mutable std::mutex m_lock;
    std::vector<TTestRequest> m_requests;
    std::vector<std::thread> m_workers;
    std::vector<int> m_openFds;
};

// A free TCP port on 127.0.0.1 at the time of the call.
int FreeLoopbackPort();

// gzip of the bytes as one member (for servers that send encoded bodies).
std::string GzipBytes(std::string_view data);
