/*
 * Yields the override while one is set and the build's address otherwise, trimmed, so a blank
 * value comes out empty.
 */
#include "base/support_address.h"

#include "base/build_values.h"

namespace brevalo {

namespace {

std::optional<QString> g_addressOverride;

} // namespace

QString supportAddress() {
    return (g_addressOverride ? *g_addressOverride : QString::fromUtf8(build::supportAddress)).trimmed();
}

void setSupportAddressOverride(std::optional<QString> address) {
    g_addressOverride = std::move(address);
}

} // namespace brevalo
