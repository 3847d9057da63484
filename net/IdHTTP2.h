#pragma once
// The HTTP client with one more event, OnStage, marking three points of every pass of its request loop.

#include "platform/http/IdHTTP.h"

#include <cstdint>
#include <functional>

class TIdHTTP2 : public TIdHTTP {
public:
    // Stage 0: start of a pass, before the request is prepared; 1: request sent; 2: status line and
    // headers read, body not yet. Runs on the thread that runs the request.
    using TStageEvent = std::function<void(TIdHTTP2* Sender, uint8_t Stage)>;

    TIdHTTP2() = default;

    TStageEvent OnStage;

protected:
    void DoRequest(THTTPMethod Method, const std::string& AURL, TStream* Dest) override;
};
