// The login in "google.bin" in the data folder, protected with the Windows data-protection API
// for the current Windows user (another user, or another machine, cannot read it back).

#include "platform/login_store.h"

#include "base/app_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <windows.h>

namespace brevalo {

namespace {

// Passed straight to crypt32 in place of the Windows DATA_BLOB, so the order and types of the
// fields must stay as they are.
struct DataBlob {
    DWORD size;
    BYTE* data;
};

using CryptFn = BOOL(WINAPI*)(DataBlob*, LPCWSTR, DataBlob*, PVOID, PVOID, DWORD, DataBlob*);
using CryptOutFn = BOOL(WINAPI*)(DataBlob*, LPWSTR*, DataBlob*, PVOID, PVOID, DWORD, DataBlob*);

// The library is loaded on the first call and kept for the life of the process. Null means that
// the library or the function is not there.
FARPROC crypt32(const char* name) {
    static HMODULE module = LoadLibraryW(L"crypt32.dll");
    return module ? GetProcAddress(module, name) : nullptr;
}

// No prompt may ever show: CRYPTPROTECT_UI_FORBIDDEN.
constexpr DWORD kUiForbidden = 1;

QByteArray runDpapi(const QByteArray& input, bool protect) {
    // Gives an empty input a valid address to point at; the size passed on is still 0.
    QByteArray copy = input.isEmpty() ? QByteArray(1, '\0') : input;
    DataBlob in{DWORD(input.size()), reinterpret_cast<BYTE*>(copy.data())};
    DataBlob out{0, nullptr};
    BOOL ok = FALSE;
    if (protect) {
        auto fn = reinterpret_cast<CryptFn>(crypt32("CryptProtectData"));
        ok = fn && fn(&in, nullptr, nullptr, nullptr, nullptr, kUiForbidden, &out);
    } else {
        auto fn = reinterpret_cast<CryptOutFn>(crypt32("CryptUnprotectData"));
        ok = fn && fn(&in, nullptr, nullptr, nullptr, nullptr, kUiForbidden, &out);
    }
    // Covers a missing function as well as a refused call. read() turns the exception into "no
    // login", while write() lets it reach the caller.
    if (!ok)
        throw FormatFailure(QStringLiteral("DPAPI no ho ha pogut fer"));
    QByteArray result;
    // Windows allocated the output and the caller must free it with LocalFree, also when making
    // the copy throws.
    try {
        result = QByteArray(reinterpret_cast<const char*>(out.data), qsizetype(out.size));
    } catch (...) {
        LocalFree(out.data);
        throw;
    }
    LocalFree(out.data);
    return result;
}

class DpapiLoginStore : public LoginStore {
public:
    explicit DpapiLoginStore(LoginStoreFolders folders) : m_folders(std::move(folders)) {}

    QCoro::Task<std::optional<StoredGoogleLogin>> read() override {
        try {
            QFile file(path());
            if (!file.exists() || !file.open(QIODevice::ReadOnly))
                co_return std::nullopt;
            co_return StoredGoogleLogin::fromJson(runDpapi(file.readAll(), false));
        } catch (...) {
            co_return std::nullopt; // a damaged or foreign file is no login
        }
    }

    QCoro::Task<> write(StoredGoogleLogin login) override {
        const QString file = path();
        QDir().mkpath(QFileInfo(file).absolutePath());
        // The new content replaces the file only at commit(). If protecting the login throws
        // before that, the login stored earlier stays as it was.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            throw FileSystemFailure(QStringLiteral("No s'ha pogut desar l'inici de sessió"), file);
        out.write(runDpapi(login.toJson(), true));
        if (!out.commit())
            throw FileSystemFailure(QStringLiteral("No s'ha pogut desar l'inici de sessió"), file);
        co_return;
    }

    QCoro::Task<> remove() override {
        // Both places are cleared, since path() would otherwise bring a login left in the previous
        // folder back at the next read. currentFile() is used here because path() could move or
        // delete files itself.
        QFile::remove(currentFile());
        if (const auto old = oldFile())
            QFile::remove(*old);
        co_return;
    }

    bool keepsAcrossRestarts() const override { return true; }

private:
    // The folder is asked for on each call and not kept, so a change of data folder takes effect
    // at the next read or write.
    QString currentFile() const { return QDir(m_folders.current()).filePath(QStringLiteral("google.bin")); }
    std::optional<QString> oldFile() const {
        const auto previous = m_folders.previous ? m_folders.previous() : std::nullopt;
        if (!previous)
            return std::nullopt;
        return QDir(*previous).filePath(QStringLiteral("google.bin"));
    }
    // The current file, moved over from the previous data folder first when it is only there.
    QString path() const {
        const QString current = currentFile();
        const auto old = oldFile();
        if (!old || !QFile::exists(*old))
            return current;
        // With a file in both places the current one wins and the older one is dropped.
        if (QFile::exists(current)) {
            QFile::remove(*old);
            return current;
        }
        QDir().mkpath(QFileInfo(current).absolutePath());
        if (QFile::rename(*old, current))
            return current;
        // The move failed, so this call works on the file where it is; the next call tries the
        // move again.
        return *old;
    }

    LoginStoreFolders m_folders;
};

} // namespace

std::shared_ptr<LoginStore> systemLoginStore(const QString&, LoginStoreFolders folders) {
    return std::make_shared<DpapiLoginStore>(std::move(folders));
}

} // namespace brevalo
