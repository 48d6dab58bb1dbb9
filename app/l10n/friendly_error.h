#pragma once

#include "base/failures.h"

#include <QString>

#include <optional>

namespace brevalo {

class AppLocalizations;

// The phrase for a recognised failure (after unwrapping), or none.
std::optional<QString> knownErrorText(const FailureRef& failure, const AppLocalizations& l10n);

// One short Catalan phrase for any failure, to be put inside a sentence. Never throws.
QString friendlyError(const FailureRef& failure, const AppLocalizations& l10n);

} // namespace brevalo
