/*
 * Hands out a Google sign-in whose real object is built late. createGoogleDriveAuth stores just
 * the folders and the browser opener; the forwarding methods go through real(), which gets a
 * factory by name, builds the object once and keeps it for later calls. isAvailable answers on its
 * own and builds nothing. isGoogleSetupError stands apart: it judges a failure by its text alone.
 */
#include "data/drive/google_auth.h"

#include "platform/late_module.h"

#include <QRegularExpression>

namespace brevalo {

namespace {

using OpenBrowser = std::function<QCoro::Task<bool>(QUrl)>;
using CreateAuth = std::shared_ptr<GoogleDriveAuth> (*)(LoginStoreFolders, OpenBrowser);

// The desktop sign-in, made when first used: a start that only restores the account or never
// syncs loads no network code before its first frame.
class LateGoogleDriveAuth : public GoogleDriveAuth {
public:
    LateGoogleDriveAuth(LoginStoreFolders folders, OpenBrowser openBrowser)
        : m_folders(std::move(folders)), m_openBrowser(std::move(openBrowser)) {}

    bool isAvailable() const override { return true; }
    QCoro::Task<QString> connect() override { return real().connect(); }
    QCoro::Task<std::optional<QString>> restore() override { return real().restore(); }
    QCoro::Task<QString> accessToken(bool refresh) override { return real().accessToken(refresh); }
    QCoro::Task<> disconnect() override { return real().disconnect(); }
    bool keepsLogin() const override { return real().keepsLogin(); }
    bool canCancelConnect() const override { return real().canCancelConnect(); }
    void cancelConnect() override { real().cancelConnect(); }

private:
    GoogleDriveAuth& real() const {
        // m_real is set once the factory has returned, so if loading or building throws it stays
        // null and the next call tries again. The factory gets copies, which leaves both members
        // intact for that.
        if (!m_real)
            m_real = lateFunction<CreateAuth>("createDesktopGoogleAuth")(m_folders, m_openBrowser);
        return *m_real;
    }

    LoginStoreFolders m_folders;
    OpenBrowser m_openBrowser;
    // Mutable because const calls such as keepsLogin also go through real() and may be the ones
    // that build it.
    mutable std::shared_ptr<GoogleDriveAuth> m_real;
};

} // namespace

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
    for (const QString& word : words)
        if (detail->contains(word))
            return true;
    // Matches a bare code 10 at the start or after white space: "ApiException: 10: " counts, while
    // "110:" and "10:30" do not.
    static const QRegularExpression apiException10(QStringLiteral("(?:^|\\s)10:(?!\\d)"));
    return apiException10.match(*detail).hasMatch();
}

std::shared_ptr<GoogleDriveAuth> createGoogleDriveAuth(LoginStoreFolders folders, OpenBrowser openBrowser) {
    return std::make_shared<LateGoogleDriveAuth>(std::move(folders), std::move(openBrowser));
}

} // namespace brevalo
