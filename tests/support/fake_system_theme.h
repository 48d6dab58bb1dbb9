#pragma once

#include "platform/system_theme.h"

namespace brevalo::test {

// The system's light or dark setting as a test sets it.
class FakeSystemTheme : public SystemTheme {
public:
    std::optional<bool> dark = false;
    std::optional<bool> prefersDark() override { return dark; }
    void set(std::optional<bool> value) {
        dark = value;
        Q_EMIT changed();
    }
};

} // namespace brevalo::test
