#pragma once
// The HTTP client (the Indy client's stand-in), one connection handle per client. It runs its own request
// loop, one request/response exchange per pass, so that a subclass can mark each pass.

#include "platform/http/Streams.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Header lines are "Name: value".
std::string HeaderValue(const std::vector<std::string>& Lines, std::string_view Name);
// Replaces every line of that name by one line; an empty value removes them.
void SetHeaderValue(std::vector<std::string>& Lines, std::string_view Name, const std::string& Value);

class EIdException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Connection, name lookup and transfer failures, time-outs included.
class EIdSocketError : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdReadTimeout : public EIdSocketError {
public:
    using EIdSocketError::EIdSocketError;
};

// The transfer was stopped by Disconnect or by a short write into the body stream.
class EIdAborted : public EIdException {
public:
    using EIdException::EIdException;
};

// An error status, or a redirect the client does not follow.
class EIdHTTPProtocolException : public EIdException {
public:
    EIdHTTPProtocolException(int Code, const std::string& Text, std::string Body)
        : EIdException(Text)
        , ErrorCode(Code)
        , ErrorMessage(std::move(Body))
    {
    }
    int ErrorCode;
    std::string ErrorMessage; // the reply's body, cut at 64 KiB
};

enum class THTTPMethod : uint8_t { Get, Head };

struct TIdHTTPRequest {
    std::vector<std::string> CustomHeaders; // sent as they stand, after the headers below
    std::string UserAgent; // empty: no User-Agent line
    std::string Accept = "text/html, */*";
    std::string AcceptEncoding; // sent as a header only; bodies arrive as encoded
    std::string Connection;
    std::string Pragma;
    std::string CacheControl;
    // Range of a GET: both 0 send no Range line; an end of 0 means "to the end".
    uint64_t ContentRangeStart = 0;
    uint64_t ContentRangeEnd = 0;
    // Basic credentials, sent with the first request to the address's own host only; Get and Head take
    // them from the address when it holds a user name.
    bool BasicAuthentication = false;
    std::string Username;
    std::string Password;
};

struct TIdHTTPResponse {
    int ResponseCode = -1; // -1 until a status line was read
    std::string ResponseText; // the status line, e.g. "HTTP/1.1 200 OK"
    std::vector<std::string> RawHeaders;
    [[nodiscard]] std::string Header(std::string_view Name) const { return HeaderValue(RawHeaders, Name); }
};

class TIdHTTP {
public:
    TIdHTTP();
    virtual ~TIdHTTP();
    TIdHTTP(const TIdHTTP&) = delete;
    TIdHTTP& operator=(const TIdHTTP&) = delete;

    TIdHTTPRequest Request;
    TIdHTTPResponse Response;

    bool HandleRedirects = false;
    int RedirectMaximum = 15;
    std::string ProxyServer; // empty: direct (the environment's proxy settings are not used)
    int ProxyPort = 0;
    int ReadTimeout = 0; // ms without a byte before the transfer fails; 0 = none
    int ConnectTimeout = 0; // ms; 0 = the library's default
    int RecvBufferSize = 32768;

    [[nodiscard]] int ResponseCode() const { return Response.ResponseCode; }
    [[nodiscard]] const std::string& ResponseText() const { return Response.ResponseText; }
    [[nodiscard]] std::string ResponseHeader(std::string_view Name) const { return Response.Header(Name); }
    // The address of the last pass (after the redirects followed).
    [[nodiscard]] const std::string& URL() const { return m_url; }
    [[nodiscard]] int RedirectCount() const { return m_redirectCount; }

    // Both raise an EIdException subclass on failure. The body of a 2xx reply goes into Dest.
    void Get(const std::string& AURL, TStream& Dest);
    void Head(const std::string& AURL);

    // Stops a running transfer at once and closes the connection. Safe from any thread; does nothing
    // when no transfer runs.
    void Disconnect();

protected:
    // The request loop: one Exchange per pass until Evaluate says the request is over.
    virtual void DoRequest(THTTPMethod Method, const std::string& AURL, TStream* Dest);

    // Start of a pass: raises the redirect counter and clears the last response.
    void BeginPass();
    // One exchange. OnSent runs once the request is out, OnHeaders once the final status line and
    // headers are in, before any of the body; both on the calling thread.
    void Exchange(
        THTTPMethod Method, TStream* Dest, const std::function<void()>& OnSent, const std::function<void()>& OnHeaders);
    // After a pass: true when another pass follows (a redirect being followed); raises for an error
    // status or a redirect that is not followed.
    bool Evaluate();

private:
    void Run(THTTPMethod Method, const std::string& AURL, TStream* Dest);

    class TImpl;
    std::unique_ptr<TImpl> m_impl;
    std::string m_url;
    std::string m_authOrigin;
    int m_redirectCount = 0;
};
