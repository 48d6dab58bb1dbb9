#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace brevalo {

// Read-only access to the Windows registry. Every read opens and closes its own key; a missing
// key or value, a value of another type and every failure answer none.
class RegistryReader {
public:
    enum class Root { LocalMachine, CurrentUser };

    virtual ~RegistryReader() = default;

    // A DWORD or QWORD value.
    virtual std::optional<quint64> readNumber(Root root, const QString& key, const QString& name) const = 0;

    // A string value: a plain string, an expandable string with its variables expanded, or a link.
    virtual std::optional<QString> readString(Root root, const QString& key, const QString& name) const = 0;

    // The names of the direct subkeys, in the registry's order; none when the key cannot be
    // opened or listed.
    virtual std::optional<QStringList> subkeys(Root root, const QString& key) const = 0;
};

// The registry of this system. Outside Windows there is none and every read answers none.
std::unique_ptr<RegistryReader> systemRegistry();

} // namespace brevalo
