/*
 * Runs a loopback HTTP/1.1 test server. The constructor binds a kernel-chosen port and starts an
 * accept thread, which gives each connection its own worker running Serve. Serve parses each
 * request head and reads a Content-Length body, records a copy under m_lock, then calls the
 * handler with a TTestConnection for writing raw bytes. After InterceptTls, a CONNECT is answered
 * here and the socket switches to TLS. Free helpers make test certificates with the openssl
 * command, find a free port and gzip bytes.
 */
#include "tests/common/TestHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace {

bool iequals(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return std::string(s.substr(b, e - b));
}

// Every SSL_read result of zero or less, a clean close included, becomes -1, so callers treat the
// plain and TLS ends of input alike.
ssize_t receive(int fd, SSL* ssl, char* buf, size_t len)
{
    if (ssl) {
        const int n = SSL_read(ssl, buf, static_cast<int>(len));
        return n > 0 ? n : -1;
    }
    return ::recv(fd, buf, len, 0);
}

// Reads until the buffer holds "\r\n\r\n"; false when the peer closed first.
bool readHead(int fd, SSL* ssl, std::string& buf, size_t& headEnd)
{
    // Bytes past the head stay in buf for the body or the next request; for "GET /
    // HTTP/1.1\r\n\r\n" the terminator is found at 14, so headEnd is 18.
    for (;;) {
        const size_t p = buf.find("\r\n\r\n");
        if (p != std::string::npos) {
            headEnd = p + 4;
            return true;
        }
        char tmp[8192];
        const ssize_t n = receive(fd, ssl, tmp, sizeof tmp);
        if (n <= 0)
            return false;
        buf.append(tmp, static_cast<size_t>(n));
    }
}

bool readExactly(int fd, SSL* ssl, std::string& buf, size_t want)
{
    while (buf.size() < want) {
        char tmp[8192];
        const ssize_t n = receive(fd, ssl, tmp, sizeof tmp);
        if (n <= 0)
            return false;
        buf.append(tmp, static_cast<size_t>(n));
    }
    return true;
}

} // namespace

// The scan runs in recorded order, so the first match wins; an absent header and an empty value
// both give "".
std::string TTestRequest::Header(std::string_view name) const
{
    for (const auto& [k, v] : headers)
        if (iequals(k, name))
            return v;
    return {};
}

bool TTestRequest::HasHeader(std::string_view name) const
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return iequals(h.first, name); });
}

std::vector<std::string> TTestRequest::Headers(std::string_view name) const
{
    std::vector<std::string> out;
    for (const auto& [k, v] : headers)
        if (iequals(k, name))
            out.push_back(v);
    return out;
}

std::string TTestRequest::Host() const
{
    const size_t scheme = target.find("://");
    if (scheme != std::string::npos) {
        const size_t start = scheme + 3;
        const size_t end = target.find('/', start);
        return target.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    return Header("Host");
}

std::string TTestRequest::Path() const
{
    const size_t scheme = target.find("://");
    if (scheme != std::string::npos) {
        const size_t end = target.find('/', scheme + 3);
        return end == std::string::npos ? std::string("/") : target.substr(end);
    }
    return target;
}

bool TTestConnection::Send(std::string_view bytes)
{
    if (m_closed)
        return false;
    // The loop is needed because send and SSL_write may take only part of the buffer; MSG_NOSIGNAL
    // keeps a vanished plain-socket peer from raising SIGPIPE.
    size_t off = 0;
    while (off < bytes.size()) {
        const ssize_t n = m_ssl ? SSL_write(m_ssl, bytes.data() + off, static_cast<int>(bytes.size() - off))
                                : ::send(m_fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

bool TTestConnection::Reply(
    int code, std::string_view reason, std::string_view body, const std::vector<std::string>& headers)
{
    std::string head = "HTTP/1.1 " + std::to_string(code) + " " + std::string(reason) + "\r\n";
    for (const auto& h : headers)
        head += h + "\r\n";
    // Content-Length is computed from body and appended after the caller's lines; if the head
    // fails to send, the body is not attempted.
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    return Send(head) && Send(body);
}

void TTestConnection::SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TTestConnection::Close()
{
    // This uses shutdown, not close, because Serve still owns fd and closes it; m_closed ends the
    // Serve loop once the handler returns and makes later Sends fail.
    if (!m_closed)
        ::shutdown(m_fd, SHUT_RDWR);
    m_closed = true;
}

TTestHttpServer::TTestHttpServer(Handler handler)
    : m_handler(std::move(handler))
{
    // TLS writes go through write(), which raises SIGPIPE when the client has gone; a test process must
    // not die of a client that hung up.
    std::signal(SIGPIPE, SIG_IGN);
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        throw std::runtime_error("socket failed");
    int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname then reads back the chosen port.
    addr.sin_port = 0;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listenFd, 64) != 0)
        throw std::runtime_error("bind/listen failed");
    socklen_t len = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

TTestHttpServer::~TTestHttpServer()
{
    // m_stopping is set first, so the accept loop exits when the shutdown or its 100 ms poll
    // timeout wakes it.
    m_stopping = true;
    ::shutdown(m_listenFd, SHUT_RDWR);
    ::close(m_listenFd);
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    // The accept thread is joined before workers are swapped out, so no worker is added
    // afterwards; shutting down each open socket makes blocked worker reads return, so the joins
    // finish.
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (int fd : m_openFds)
            ::shutdown(fd, SHUT_RDWR);
        workers.swap(m_workers);
    }
    for (auto& t : workers)
        if (t.joinable())
            t.join();
    if (m_sslContext)
        SSL_CTX_free(static_cast<SSL_CTX*>(m_sslContext));
}

void TTestHttpServer::InterceptTls(const TTestCertificates& certs)
{
    // The context is stored only after both the chain file and the PEM key load; Serve checks
    // m_sslContext to decide whether to intercept a CONNECT.
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, certs.certFile.c_str()) != 1
        || SSL_CTX_use_PrivateKey_file(ctx, certs.keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("cannot load the test certificate");
    m_sslContext = ctx;
}

std::string TTestHttpServer::Url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

std::vector<TTestRequest> TTestHttpServer::Requests() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_requests;
}

size_t TTestHttpServer::RequestCount() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_requests.size();
}

void TTestHttpServer::ClearRequests()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_requests.clear();
}

void TTestHttpServer::AcceptLoop()
{
    while (!m_stopping) {
        pollfd p { m_listenFd, POLLIN, 0 };
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard<std::mutex> g(m_lock);
        if (m_stopping) {
            ::close(fd);
            break;
        }
        m_openFds.push_back(fd);
        // Connections that have ended give their threads back: a long run serves any number of them.
        for (std::thread::id id : m_finished) {
            const auto it = std::find_if(
                m_workers.begin(), m_workers.end(), [id](const std::thread& t) { return t.get_id() == id; });
            if (it != m_workers.end()) {
                // This join returns promptly because the worker pushed its id as its last locked
                // step in Serve, and m_lock is held here.
                it->join();
                m_workers.erase(it);
            }
        }
        m_finished.clear();
        m_workers.emplace_back([this, fd] { Serve(fd); });
    }
}

void TTestHttpServer::Serve(int fd)
{
    std::string buf;
    TTestConnection conn(fd);
    SSL* ssl = nullptr;
    std::string tunnelHost; // "host:port" of an intercepted CONNECT
    while (!m_stopping && !conn.Closed()) {
        size_t headEnd = 0;
        if (!readHead(fd, ssl, buf, headEnd))
            break;
        TTestRequest req;
        req.raw = buf.substr(0, headEnd);
        std::string_view head(req.raw);
        size_t lineEnd = head.find("\r\n");
        std::string_view requestLine = head.substr(0, lineEnd);
        // The method runs up to the first space and the version follows the last, so "GET /a?b
        // HTTP/1.1" splits into GET, /a?b and HTTP/1.1.
        const size_t s1 = requestLine.find(' ');
        const size_t s2 = requestLine.rfind(' ');
        req.method = std::string(requestLine.substr(0, s1));
        req.target = std::string(requestLine.substr(s1 + 1, s2 - s1 - 1));
        req.version = std::string(requestLine.substr(s2 + 1));
        size_t pos = lineEnd + 2;
        // Parsing stops at the empty line starting at headEnd - 2; lines without a colon are
        // dropped, and repeated names are all kept in order.
        while (pos < headEnd - 2) {
            const size_t e = head.find("\r\n", pos);
            std::string_view line = head.substr(pos, e - pos);
            const size_t colon = line.find(':');
            if (colon != std::string_view::npos)
                req.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
            pos = e + 2;
        }
        buf.erase(0, headEnd);
        // Only the first CONNECT on a socket is intercepted; once ssl is set, a later CONNECT goes
        // to the handler.
        if (req.method == "CONNECT" && m_sslContext && !ssl) {
            tunnelHost = req.target;
            // The 200 goes out in plain text before SSL_accept, because the client starts its
            // handshake only after reading it.
            conn.Send("HTTP/1.1 200 Connection established\r\n\r\n");
            ssl = SSL_new(static_cast<SSL_CTX*>(m_sslContext));
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) != 1)
                break;
            conn.SetTls(ssl);
            // Plain bytes left after the CONNECT head are dropped; from here on, readHead gets
            // decrypted data through ssl.
            buf.clear();
            continue;
        }
        if (ssl && !req.target.empty() && req.target[0] == '/') {
            std::string host = tunnelHost;
            if (host.size() > 4 && host.compare(host.size() - 4, 4, ":443") == 0)
                host.resize(host.size() - 4);
            req.target = "https://" + host + req.target;
        }
        const std::string cl = req.Header("Content-Length");
        if (!cl.empty()) {
            // Without a Content-Length header, no body is read and body stays empty.
            const size_t want = std::stoul(cl);
            // Clients that ask wait for the interim answer before they send the body.
            if (iequals(req.Header("Expect"), "100-continue"))
                conn.Send("HTTP/1.1 100 Continue\r\n\r\n");
            if (!readExactly(fd, ssl, buf, want))
                break;
            req.body = buf.substr(0, want);
            buf.erase(0, want);
        }
        {
            std::lock_guard<std::mutex> g(m_lock);
            // The request is recorded before the handler runs, so a test still sees it if the
            // handler stalls or closes the connection.
            m_requests.push_back(req);
        }
        m_handler(req, conn);
        if (iequals(req.Header("Connection"), "close") || iequals(req.Header("Proxy-Connection"), "close"))
            break;
    }
    if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    ::shutdown(fd, SHUT_RDWR);
    // Removing and closing fd under m_lock keeps the destructor from shutting down a descriptor
    // number that has already been closed; the id pushed last lets the accept loop join this
    // thread.
    std::lock_guard<std::mutex> g(m_lock);
    m_openFds.erase(std::remove(m_openFds.begin(), m_openFds.end(), fd), m_openFds.end());
    ::close(fd);
    m_finished.push_back(std::this_thread::get_id());
}

TTestCertificates MakeTestCertificates(const std::string& dir, const std::vector<std::string>& hosts)
{
    // The three paths are fixed names inside dir; hosts.front() becomes the CN, so hosts must not
    // be empty.
    TTestCertificates c { dir + "/ca.pem", dir + "/server.pem", dir + "/server.key" };
    std::string san = "subjectAltName=";
    for (size_t i = 0; i < hosts.size(); ++i)
        san += (i ? ",DNS:" : "DNS:") + hosts[i];
    const std::string ext = dir + "/san.ext";
    {
        FILE* f = std::fopen(ext.c_str(), "w");
        if (!f)
            throw std::runtime_error("cannot write " + ext);
        std::fprintf(f, "%s\nbasicConstraints=CA:FALSE\n", san.c_str());
        std::fclose(f);
    }
    const std::string q = " >/dev/null 2>&1";
    // The steps make a self-signed CA valid two days, then a server key and signing request, then
    // sign that request with the CA using the SAN file; output is silenced, and any nonzero exit
    // throws.
    const std::string cmds[] = {
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=VumbleTestCA -keyout " + dir + "/ca.key -out "
            + c.caFile + q,
        "openssl req -newkey rsa:2048 -nodes -subj /CN=" + hosts.front() + " -keyout " + c.keyFile + " -out " + dir
            + "/server.csr" + q,
        "openssl x509 -req -days 2 -in " + dir + "/server.csr -CA " + c.caFile + " -CAkey " + dir
            + "/ca.key -CAcreateserial -extfile " + ext + " -out " + c.certFile + q,
    };
    for (const auto& cmd : cmds)
        if (std::system(cmd.c_str()) != 0)
            throw std::runtime_error("openssl failed: " + cmd);
    return c;
}

int FreeLoopbackPort()
{
    // Binds to port 0, reads back the port the kernel chose, then closes the socket so the caller
    // can bind that port.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

std::string GzipBytes(std::string_view data)
{
    z_stream z {};
    // Window bits 15 + 16 select a gzip wrapper instead of a zlib one.
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The deflateBound size plus 32 bytes lets a single Z_FINISH call finish; total_out then trims
    // the buffer to the bytes written.
    std::string out(deflateBound(&z, data.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
