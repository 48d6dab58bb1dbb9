/*
 * Chooses the base addresses for Google's services and joins request paths to them.
 */
#include "data/drive/google_hosts.h"

namespace brevalo {

GoogleHosts GoogleHosts::google() {
    return {QUrl(QStringLiteral("https://accounts.google.com")),
            QUrl(QStringLiteral("https://oauth2.googleapis.com")),
            QUrl(QStringLiteral("https://www.googleapis.com"))};
}

GoogleHosts GoogleHosts::sameBase(const QUrl& base) {
    return {base, base, base};
}

GoogleHosts GoogleHosts::current() {
    const QString base = qEnvironmentVariable("BREVALO_GOOGLE_BASE");
    // An unset variable and an empty one both read as empty, so either gives Google's hosts.
    return base.isEmpty() ? google() : sameBase(QUrl(base));
}

QUrl GoogleHosts::at(const QUrl& base, const QString& path) const {
    QUrl url = base;
    QString prefix = url.path();
    // Avoids a double slash: "/g/" with "/token" gives "/g/token". The path must bring its own
    // leading slash.
    if (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    url.setPath(prefix + path);
    return url;
}

} // namespace brevalo
