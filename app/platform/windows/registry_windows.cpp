/*
 * Reads numbers, strings and subkey names from the Windows registry. Each call opens its key
 * afresh through OpenKey, which closes it on return, so nothing is shared between calls. For
 * values, queryValue fetches the raw bytes and their type, and the reader then decodes only the
 * types it knows. A missing key, a failed call or an unfit type all come back as none.
 */
#include "platform/registry.h"

#include <QtGlobal>

#ifdef Q_OS_WIN

#include <qt_windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace brevalo {

namespace {

// Closes a key on every path out.
class OpenKey {
public:
    OpenKey(RegistryReader::Root root, const QString& path) {
        const HKEY parent =
            root == RegistryReader::Root::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        const std::wstring wide = path.toStdWString();
        // KEY_WOW64_64KEY picks the 64-bit view, so a 32-bit build reads the same keys as a 64-bit
        // one.
        if (RegOpenKeyExW(parent, wide.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &m_key) != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~OpenKey() {
        if (m_key)
            RegCloseKey(m_key);
    }
    // A copy would close the same handle twice.
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    HKEY get() const { return m_key; }
    explicit operator bool() const { return m_key != nullptr; }

private:
    HKEY m_key = nullptr;
};

struct RawValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Asks for the size first, then fetches the data into a buffer of that size. After four rounds in
// which the value outgrew its buffer it gives up with none.
std::optional<RawValue> queryValue(HKEY key, const QString& name) {
    const std::wstring wideName = name.toStdWString();
    RawValue value;
    DWORD size = 0;
    // The value may grow between the two calls; try again a few times when it does.
    for (int attempt = 0; attempt < 4; ++attempt) {
        LONG status = RegQueryValueExW(key, wideName.c_str(), nullptr, &value.type, nullptr, &size);
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        value.data.resize(size);
        status = RegQueryValueExW(key, wideName.c_str(), nullptr, &value.type,
                                  value.data.empty() ? nullptr : value.data.data(), &size);
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        // The second call reports the bytes it really wrote; a value that shrank in between must
        // not keep stale zeros at its end.
        value.data.resize(size);
        return value;
    }
    return std::nullopt;
}

// Registry strings need not end with a terminator; stop at the first one if there is one.
QString stringFromData(const std::vector<BYTE>& data) {
    // Counts whole two-byte characters, so an odd last byte is left out: 7 bytes give 3
    // characters.
    const qsizetype units = static_cast<qsizetype>(data.size() / sizeof(wchar_t));
    const auto* chars = reinterpret_cast<const wchar_t*>(data.data());
    qsizetype length = 0;
    while (length < units && chars[length] != L'\0')
        ++length;
    return QString::fromWCharArray(chars, length);
}

QString expandVariables(const QString& text) {
    const std::wstring source = text.toStdWString();
    // With no buffer the call returns the length needed, terminator included.
    DWORD needed = ExpandEnvironmentStringsW(source.c_str(), nullptr, 0);
    if (needed == 0)
        return text;
    std::vector<wchar_t> buffer(needed);
    const DWORD written = ExpandEnvironmentStringsW(source.c_str(), buffer.data(), needed);
    // More than needed means that the variables grew between the two calls and the buffer is not
    // filled properly; the text is then returned unexpanded.
    if (written == 0 || written > needed)
        return text;
    // The count includes the terminator, which must not end up in the string.
    return QString::fromWCharArray(buffer.data(), static_cast<qsizetype>(written) - 1);
}

class WindowsRegistry final : public RegistryReader {
public:
    std::optional<quint64> readNumber(Root root, const QString& key, const QString& name) const override {
        const OpenKey open(root, key);
        if (!open)
            return std::nullopt;
        const auto value = queryValue(open.get(), name);
        if (!value)
            return std::nullopt;
        // The registry does not tie a value's type to its length, so the size is checked before
        // copying. A longer value is read from its first bytes.
        if (value->type == REG_DWORD && value->data.size() >= sizeof(DWORD)) {
            DWORD number = 0;
            memcpy(&number, value->data.data(), sizeof(DWORD));
            return number;
        }
        if (value->type == REG_QWORD && value->data.size() >= sizeof(quint64)) {
            quint64 number = 0;
            memcpy(&number, value->data.data(), sizeof(quint64));
            return number;
        }
        return std::nullopt;
    }

    std::optional<QString> readString(Root root, const QString& key, const QString& name) const override {
        const OpenKey open(root, key);
        if (!open)
            return std::nullopt;
        const auto value = queryValue(open.get(), name);
        if (!value)
            return std::nullopt;
        // Only REG_EXPAND_SZ has its variables, such as %TEMP%, replaced; in REG_SZ they stay as
        // written. Other types, lists of strings included, give none.
        switch (value->type) {
        case REG_SZ:
        case REG_LINK:
            return stringFromData(value->data);
        case REG_EXPAND_SZ:
            return expandVariables(stringFromData(value->data));
        default:
            return std::nullopt;
        }
    }

    // A key without subkeys gives an empty list, while none means that the key could not be opened
    // or read.
    std::optional<QStringList> subkeys(Root root, const QString& key) const override {
        const OpenKey open(root, key);
        if (!open)
            return std::nullopt;
        DWORD count = 0;
        DWORD longest = 0;
        if (RegQueryInfoKeyW(open.get(), nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return std::nullopt;
        QStringList names;
        // Key names are at most 255 characters.
        std::vector<wchar_t> buffer(std::max<DWORD>(longest, 255) + 1);
        for (DWORD index = 0;; ++index) {
            // Goes in as the room in the buffer and comes out as the length of the name without
            // its terminator, so it must be set again for every name.
            DWORD length = static_cast<DWORD>(buffer.size());
            const LONG status =
                RegEnumKeyExW(open.get(), index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS)
                break;
            // The names gathered so far are dropped: the caller gets the whole list or none.
            if (status != ERROR_SUCCESS)
                return std::nullopt;
            names.append(QString::fromWCharArray(buffer.data(), static_cast<qsizetype>(length)));
        }
        return names;
    }
};

} // namespace

std::unique_ptr<RegistryReader> systemRegistry() {
    return std::make_unique<WindowsRegistry>();
}

} // namespace brevalo

#endif
