#include "l10n/app_localizations_ca.h"

namespace brevalo {

// The message bodies live in app_localizations_ca_<area>.cpp, one file per group of screens.
AppLocalizationsCa::AppLocalizationsCa() : AppLocalizations(QStringLiteral("ca")) {}

} // namespace brevalo
