#pragma once

#include <QString>

namespace brevalo {

// Each takes a day key ("2025-02-03") and throws FormatFailure "Dia no vàlid" for a malformed one.

QString formatDayShort(const QString& dayKey);       // 03/02/2025
QString formatDayCompact(const QString& dayKey);     // 3 de febr.
QString formatDayWithWeekday(const QString& dayKey); // dl., 3 de febr.
QString formatDayLong(const QString& dayKey);        // dilluns, 3 de febrer del 2025
QString formatDayHeading(const QString& dayKey);     // Dilluns, 3 de febrer

} // namespace brevalo
