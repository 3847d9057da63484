#pragma once
// The browser cookie store's persistence on the cookie cache (platform/inet/UrlCache.h): one group per
// domain and path, as the cookie files of the system browser are kept, so GetIECookie reads them too.

#include "platform/browser/CookieJar.h"

namespace platform {

class TUrlCacheCookies final : public TCookiePersistence {
public:
    std::vector<TBrowserCookie> Load(const std::string& domain, const std::string& path) override;
    void Save(const std::string& domain, const std::string& path, const std::vector<TBrowserCookie>& cookies) override;
    std::vector<std::pair<std::string, std::string>> Groups() override;
};

} // namespace platform
