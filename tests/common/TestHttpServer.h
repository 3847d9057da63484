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
    std::string target; // as sent: origin form ("/a?b") or absolute form through a proxy ("http://h/a")
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string raw; // request line and headers as received

    // The first header of that name (ignoring case), or "".
    [[nodiscard]] std::string Header(std::string_view name) const;
    [[nodiscard]] bool HasHeader(std::string_view name) const;
    // Every header of that name, in order.
    [[nodiscard]] std::vector<std::string> Headers(std::string_view name) const;
    // Host and path of the target (absolute form split, origin form completed from the Host header).
    [[nodiscard]] std::string Host() const;
    [[nodiscard]] std::string Path() const; // path and query
};

struct ssl_st;

class TTestConnection {
public:
    explicit TTestConnection(int fd)
        : m_fd(fd)
    {
    }
    // Writes the bytes; false when the peer has gone.
    bool Send(std::string_view bytes);
    // Sends a whole response with Content-Length and the given extra header lines ("Name: value").
    bool Reply(int code, std::string_view reason, std::string_view body, const std::vector<std::string>& headers = {});
    void SleepMs(int ms);
    // Ends the connection now (no further request is read on it).
    void Close();
    [[nodiscard]] bool Closed() const { return m_closed; }

    // After a CONNECT that the server intercepts, the connection speaks TLS.
    void SetTls(ssl_st* ssl) { m_ssl = ssl; }
    [[nodiscard]] ssl_st* Tls() const { return m_ssl; }

private:
    int m_fd;
    ssl_st* m_ssl = nullptr;
    bool m_closed = false;
};

// A test certificate authority and one server certificate for the given host names, made with the openssl
// command in `dir`. Clients trust `caFile` (for libcurl: CURL_CA_BUNDLE).
struct TTestCertificates {
    std::string caFile;
    std::string certFile;
    std::string keyFile;
};
TTestCertificates MakeTestCertificates(const std::string& dir, const std::vector<std::string>& hosts);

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
    // Acts as a proxy that answers CONNECT itself: the tunnel's TLS ends here with this certificate, and the
    // requests inside reach the handler with an absolute "https://host" target. Without it, CONNECT goes to
    // the handler like any request.
    void InterceptTls(const TTestCertificates& certs);

private:
    void AcceptLoop();
    void Serve(int fd);

    Handler m_handler;
    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping { false };
    std::thread m_acceptThread;
    mutable std::mutex m_lock;
    std::vector<TTestRequest> m_requests;
    std::vector<std::thread> m_workers;
    // Workers whose connection has ended; their threads are joined at the next accept.
    std::vector<std::thread::id> m_finished;
    std::vector<int> m_openFds;
    void* m_sslContext = nullptr;
};

// A free TCP port on 127.0.0.1 at the time of the call.
int FreeLoopbackPort();

// gzip of the bytes as one member (for servers that send encoded bodies).
std::string GzipBytes(std::string_view data);
