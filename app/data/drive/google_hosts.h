#pragma once

#include <QUrl>

namespace brevalo {

// Where Google's sign-in and Drive answer. The running program takes Google's own hosts unless
// BREVALO_GOOGLE_BASE names one base for all three (a local stand-in of Google); tests pass
// their own.
struct GoogleHosts {
    QUrl accounts; // the authorization page: <accounts>/o/oauth2/v2/auth
    QUrl oauth;    // <oauth>/token and <oauth>/revoke
    QUrl api;      // <api>/drive/v3/files and <api>/upload/drive/v3/files

    static GoogleHosts google();
    static GoogleHosts sameBase(const QUrl& base);
    static GoogleHosts current();

    QUrl at(const QUrl& base, const QString& path) const;
};

} // namespace brevalo
