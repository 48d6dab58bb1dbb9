// The proxy of the current Windows user, through WinHTTP (loaded by name at first use).

#include "platform/system_proxy.h"

#include <windows.h>

#include <winhttp.h>

namespace brevalo {

namespace {

// Loads the library once, on the first call, and keeps it. Null when the library or the function
// is missing.
FARPROC winhttp(const char* name) {
    static HMODULE module = LoadLibraryW(L"winhttp.dll");
    return module ? GetProcAddress(module, name) : nullptr;
}

// The text WinHTTP handed over, its memory released; none for null or blank.
std::optional<QString> take(LPWSTR text) {
    if (!text)
        return std::nullopt;
    const QString value = QString::fromWCharArray(text).trimmed();
    // WinHTTP leaves these texts to the caller, to be freed with GlobalFree; the copy above must
    // be made first.
    GlobalFree(text);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

// None when the lookup failed; empty proxies for a direct connection.
std::optional<ProxyAnswer> autoProxyFor(const QUrl& url, bool detect, const std::optional<QString>& script) {
    using OpenFn = HINTERNET(WINAPI*)(LPCWSTR, DWORD, LPCWSTR, LPCWSTR, DWORD);
    using ForUrlFn = BOOL(WINAPI*)(HINTERNET, LPCWSTR, WINHTTP_AUTOPROXY_OPTIONS*, WINHTTP_PROXY_INFO*);
    using CloseFn = BOOL(WINAPI*)(HINTERNET);
    auto open = reinterpret_cast<OpenFn>(winhttp("WinHttpOpen"));
    auto forUrl = reinterpret_cast<ForUrlFn>(winhttp("WinHttpGetProxyForUrl"));
    auto close = reinterpret_cast<CloseFn>(winhttp("WinHttpCloseHandle"));
    if (!open || !forUrl || !close)
        return std::nullopt;
    HINTERNET session = open(L"Brevalo", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
    if (!session)
        return std::nullopt;
    // The options hold only a pointer to this text, so it must live until the look-up has
    // returned.
    const std::wstring scriptText = script ? script->toStdWString() : std::wstring();
    WINHTTP_AUTOPROXY_OPTIONS options{};
    options.dwFlags =
        (script ? WINHTTP_AUTOPROXY_CONFIG_URL : 0) | (detect ? WINHTTP_AUTOPROXY_AUTO_DETECT : 0);
    options.dwAutoDetectFlags = detect ? (WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A) : 0;
    options.lpszAutoConfigUrl = script ? scriptText.c_str() : nullptr;
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    const std::wstring address = url.toString().toStdWString();
    std::optional<ProxyAnswer> answer;
    if (forUrl(session, address.c_str(), &options, &info)) {
        // Both texts are taken before the access type is looked at, so that their memory is
        // released in either case.
        const auto proxies = take(info.lpszProxy);
        const auto bypass = take(info.lpszProxyBypass);
        if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && proxies)
            answer = ProxyAnswer{*proxies, bypass};
        else
            answer = ProxyAnswer{QString(), std::nullopt};
    }
    close(session);
    return answer;
}

} // namespace

// Automatic settings come first: detection, a script, or both. The manual list counts only when
// neither is set or when their look-up failed. If a script answers "direct", the result is none
// even with a manual list; if the script cannot be evaluated, the manual list is used.
std::optional<ProxyAnswer> systemProxyFor(const QUrl& url) {
    using ConfigFn = BOOL(WINAPI*)(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG*);
    auto config = reinterpret_cast<ConfigFn>(winhttp("WinHttpGetIEProxyConfigForCurrentUser"));
    if (!config)
        return std::nullopt;
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
    if (!config(&ie))
        return std::nullopt;
    const bool detect = ie.fAutoDetect != FALSE;
    // All three texts are taken at once, because the returns below would otherwise leave some of
    // them unreleased.
    const auto script = take(ie.lpszAutoConfigUrl);
    const auto proxies = take(ie.lpszProxy);
    const auto bypass = take(ie.lpszProxyBypass);
    if (detect || script) {
        if (const auto automatic = autoProxyFor(url, detect, script)) {
            if (automatic->proxies.isEmpty())
                return std::nullopt; // a direct connection, whatever the manual list says
            return automatic;
        }
    }
    // The list is passed on as it stands; proxyRuleFor later splits it by scheme and applies the
    // bypass list.
    if (proxies)
        return ProxyAnswer{*proxies, bypass};
    return std::nullopt;
}

} // namespace brevalo
