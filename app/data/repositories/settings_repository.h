#pragma once

#include "base/stream.h"
#include "data/app_database.h"
#include "data/db.h"
#include "data/tables/tables.h"
#include "domain/enums.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace brevalo {

// The keys of the settings table that most of the app reads, as one typed value. Reading never
// fails: an absent or unreadable value takes its default.
struct AppSettings {
    QString teacherName;
    QString schoolName;
    GradeScale gradeScale = GradeScale::catalan;
    bool missingAsZero = false;
    bool onboardingDone = false;
    std::optional<QDateTime> lastBackupAt;
    std::optional<QDateTime> autoBackupAt;
    bool localBackupEnabled = true;
    std::optional<QString> localBackupDir;
    std::optional<QDateTime> localBackupAt;
    bool syncConfigured = false;
    ThemePreference themePreference = ThemePreference::system;

    bool operator==(const AppSettings&) const = default;

    static AppSettings fromMap(const QHash<QString, QString>& values);
};

size_t qHash(const AppSettings& settings, size_t seed = 0);

// ISO-8601: a date alone, or a date and a time with optional seconds, fraction and zone. A text
// with a zone reads as a UTC time, one without as a local time. None when unreadable.
std::optional<QDateTime> tryParseIsoDateTime(const QString& text);

// The term a day belongs to: the first (in list order) that holds it, else the latest that ended
// before it, else the earliest to start. None for an empty list.
std::optional<Term> termForDay(const QList<Term>& terms, const QString& day);

// Only the fields given are written.
struct TermChanges {
    std::optional<QString> name{};
    std::optional<QString> startDay{};
    std::optional<QString> endDay{};
};

// The key/value settings table and the terms table. Holds the app's database and nothing else; the
// synchronous operations run on a session the caller already has (so they can join its
// transaction), the watches on the held database.
class SettingsRepository {
public:
    explicit SettingsRepository(AppDatabase& database) : m_database(&database) {}
    AppDatabase& database() const { return *m_database; }

    // Every row of the settings table, key to value.
    static QHash<QString, QString> readValues(Db& db);
    static AppSettings getSettings(Db& db);
    Stream<AppSettings> watchSettings() const;

    // Inserts the row or replaces the value of the existing one; answers its row id.
    static qint64 setValue(Db& db, const QString& key, const QString& value);
    static qint64 setBool(Db& db, const QString& key, bool value);
    // Answers the number of rows deleted.
    static int removeValues(Db& db, const QStringList& keys);

    // Every term, by sort order, then start day.
    static QList<Term> getTerms(Db& db);
    Stream<QList<Term>> watchTerms() const;

    // The new term comes last; the name is trimmed, the days are stored as given.
    static qint64 addTerm(Db& db, const QString& name, const QString& startDay, const QString& endDay);
    // Answers the number of rows changed (0 when nothing is given or no term has that id).
    static int updateTerm(Db& db, qint64 id, const TermChanges& changes);
    // Blocks and report comments of the term go with it.
    static int deleteTerm(Db& db, qint64 id);

private:
    AppDatabase* m_database;
};

} // namespace brevalo
