#pragma once

#include <QString>

namespace brevalo {

// Where an asset path lies on disk. The one place that knows the asset folder; an absolute path
// is taken as it is.
QString resolveAssetPath(const QString& assetPath);

} // namespace brevalo
