/*
 * Tells setup failures from others by searching the failure's text, first for known error words
 * anywhere in it, then for a separate code 10; no detail at all counts as no setup error.
 */
#include "data/drive/google_auth.h"

#include <QRegularExpression>

namespace brevalo {

bool isGoogleSetupError(const std::optional<QString>& detail) {
    if (!detail)
        return false;
    static const QStringList words{QStringLiteral("clientConfigurationError"),
                                   QStringLiteral("providerConfigurationError"),
                                   QStringLiteral("DEVELOPER_ERROR"),
                                   QStringLiteral("accessNotConfigured"),
                                   QStringLiteral("SERVICE_DISABLED"),
                                   QStringLiteral("invalid_client"),
                                   QStringLiteral("unauthorized_client"),
                                   QStringLiteral("deleted_client"),
                                   QStringLiteral("disabled_client"),
                                   QStringLiteral("redirect_uri_mismatch"),
                                   QStringLiteral("invalid_scope")};
    // The search is case-sensitive and takes part of a longer text, so "400 invalid_client: x"
    // matches.
    for (const QString& word : words)
        if (detail->contains(word))
            return true;
    // The lookahead keeps times out: "10:45" fails, "10: " passes.
    static const QRegularExpression apiException10(QStringLiteral("(?:^|\\s)10:(?!\\d)"));
    return apiException10.match(*detail).hasMatch();
}

} // namespace brevalo
