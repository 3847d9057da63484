#pragma once
// A transfer as the download component names it to the download events, for driving those events by hand.

#include "platform/http/IEDownload.h"
#include "platform/text/CodePage.h"

#include <string>
#include <utility>

class TFakeTransfer final : public TBSCB {
public:
    explicit TFakeTransfer(std::string url)
        : m_url(std::move(url))
    {
    }
    std::wstring URL() const override { return platform::CodePageToWide(m_url); }
    int ResponseCode() const override { return 200; }
    std::string FileName() const override { return {}; }

private:
    std::string m_url;
};
