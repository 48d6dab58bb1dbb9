/*
 * Supplies a registry reader for systems other than Windows, whose answers are all none, so
 * callers can query it without a platform check.
 */
#include "platform/registry.h"

#include <QtGlobal>

#ifndef Q_OS_WIN

namespace brevalo {

namespace {

class AbsentRegistry final : public RegistryReader {
public:
    std::optional<quint64> readNumber(Root, const QString&, const QString&) const override {
        return std::nullopt;
    }
    std::optional<QString> readString(Root, const QString&, const QString&) const override {
        return std::nullopt;
    }
    // None, not an empty list, which would describe a key without subkeys.
    std::optional<QStringList> subkeys(Root, const QString&) const override { return std::nullopt; }
};

} // namespace

std::unique_ptr<RegistryReader> systemRegistry() {
    return std::make_unique<AbsentRegistry>();
}

} // namespace brevalo

#endif
