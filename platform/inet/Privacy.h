#pragma once
// The cookie privacy preference of the security zones, kept in UserConfigDir() + "privacy.ini". A zone whose
// preference was never set is medium (PRIVACY_TEMPLATE_MEDIUM).

#include "platform/kernel/WinTypes.h"

constexpr DWORD URLZONE_LOCAL_MACHINE = 0;
constexpr DWORD URLZONE_INTRANET = 1;
constexpr DWORD URLZONE_TRUSTED = 2;
constexpr DWORD URLZONE_INTERNET = 3;
constexpr DWORD URLZONE_UNTRUSTED = 4;

constexpr DWORD PRIVACY_TYPE_FIRST_PARTY = 0;
constexpr DWORD PRIVACY_TYPE_THIRD_PARTY = 1;

constexpr DWORD PRIVACY_TEMPLATE_NO_COOKIES = 0;
constexpr DWORD PRIVACY_TEMPLATE_HIGH = 1;
constexpr DWORD PRIVACY_TEMPLATE_MEDIUM_HIGH = 2;
constexpr DWORD PRIVACY_TEMPLATE_MEDIUM = 3;
constexpr DWORD PRIVACY_TEMPLATE_MEDIUM_LOW = 4;
constexpr DWORD PRIVACY_TEMPLATE_LOW = 5;
constexpr DWORD PRIVACY_TEMPLATE_CUSTOM = 100;
constexpr DWORD PRIVACY_TEMPLATE_ADVANCED = 101;

// Both return ERROR_SUCCESS or an error code. The preference text goes with the custom and advanced
// templates; with a buffer too small (or none while pdwBufferLength is given) the get fails with
// ERROR_MORE_DATA and sets *pdwBufferLength to the characters needed, terminator included.
DWORD PrivacyGetZonePreferenceW(
    DWORD dwZone, DWORD dwType, DWORD* pdwTemplate, wchar_t* pszBuffer, DWORD* pdwBufferLength);
DWORD PrivacySetZonePreferenceW(DWORD dwZone, DWORD dwType, DWORD dwTemplate, const wchar_t* pszPreference);

// Whether the hidden browser keeps cookies: not under "no cookies" or "high" for the Internet zone's
// first-party cookies.
bool PrivacyAllowsCookies();
