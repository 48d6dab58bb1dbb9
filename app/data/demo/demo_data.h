#pragma once

// One invented class with a term's worth of plausible data, for a teacher trying the app. The same
// on every load: a generator with a fixed seed drives every choice; the dates follow the current
// term and today.

#include "data/curriculum/curriculum_catalog.h"
#include "data/db.h"
#include "data/tables/tables.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace brevalo {

inline const QString kDemoGroupName = QStringLiteral("2n ESO B · Demo");
inline constexpr int kDemoStudentCount = 24;

// The weekdays of the 35 days that end today (or the term's first 35 when it has not started),
// clipped to the term; the last day alone when none is a weekday.
QList<QString> demoClassDays(const Term& term, const QString& today);

// The whole load in one transaction; answers the new group's id. Without a catalogue (or without
// its mathematics of the first cycle) two plain competencies stand in. Writes no setting.
qint64 loadDemoData(Db& db, const std::optional<CurriculumCatalog>& catalog,
                    const QDateTime& now = QDateTime::currentDateTime());

} // namespace brevalo
