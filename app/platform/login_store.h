#pragma once

// Where the Google login (the account's address and its refresh token) is kept for the current
// user of this computer, never in clear text: the system's secret service on Linux, the Windows
// data-protection API on Windows. Where neither is there, the login lasts for this session only.

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace brevalo {

struct StoredGoogleLogin {
    QString email;
    QString refreshToken; // never empty

    // {"email": …, "refreshToken": …}; none for anything else.
    static std::optional<StoredGoogleLogin> fromJson(const QByteArray& json);
    QByteArray toJson() const;
    bool operator==(const StoredGoogleLogin&) const = default;
};

class LoginStore {
public:
    virtual ~LoginStore() = default;
    // Never fails: an unreadable or foreign login reads as none.
    virtual QCoro::Task<std::optional<StoredGoogleLogin>> read() = 0;
    virtual QCoro::Task<> write(StoredGoogleLogin login) = 0;
    virtual QCoro::Task<> remove() = 0;
    // False once it is known that the login cannot outlive this session.
    virtual bool keepsAcrossRestarts() const = 0;
};

// Keeps the login in memory: for tests, and where the system offers no protected store.
class MemoryLoginStore : public LoginStore {
public:
    explicit MemoryLoginStore(bool keepsAcrossRestarts = false) : m_keeps(keepsAcrossRestarts) {}
    QCoro::Task<std::optional<StoredGoogleLogin>> read() override;
    QCoro::Task<> write(StoredGoogleLogin login) override;
    QCoro::Task<> remove() override;
    bool keepsAcrossRestarts() const override { return m_keeps; }
    const std::optional<StoredGoogleLogin>& current() const { return m_login; }

private:
    std::optional<StoredGoogleLogin> m_login;
    bool m_keeps;
};

struct LoginStoreFolders {
    std::function<QString()> current;                 // the data folder
    std::function<std::optional<QString>()> previous; // an earlier data folder, if any
};

// The system's protected store for the current user. `service` names the entry (tests use one
// of their own); the folders are where Windows keeps its protected file.
std::shared_ptr<LoginStore> systemLoginStore(const QString& service, LoginStoreFolders folders);

} // namespace brevalo
