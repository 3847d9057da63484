/*
 * Runs the request's pass loop, calling OnStage with 0 at each pass start and handing stage 1 and
 * 2 callbacks to Exchange.
 */
#include "net/IdHTTP2.h"

void TIdHTTP2::DoRequest(THTTPMethod Method, const std::string& AURL, TStream* Dest)
{
    auto stage = [this](uint8_t s) {
        if (OnStage)
            OnStage(this, s);
    };
    const auto sent = [&] { stage(1); };
    const auto headersRead = [&] { stage(2); };
    do {
        BeginPass();
        stage(0);
        Exchange(Method, Dest, sent, headersRead);
    } while (Evaluate());
}
