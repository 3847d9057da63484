#include "net/IdHTTP2.h"

void TIdHTTP2::DoRequest(THTTPMethod Method, const std::string& AURL, TStream* Dest)
{
    auto stage = [this](uint8_t s) {
        if (OnStage)
            OnStage(this, s);
    };
    do {
        BeginPass();
        stage(0);
        Exchange(Method, Dest, [&] { stage(1); }, [&] { stage(2); });
    } while (Evaluate());
}
