#pragma once

#include "data/db.h"
#include "data/schema/schema.h"
#include "support/temp_dir.h"

#include <QVariant>

#include <memory>

namespace brevalo::schema_test {
using test::TempDir;

// A database file in a fresh folder, opened with the full schema.
struct SchemaDb {
    TempDir dir;
    std::unique_ptr<Db> db;

    explicit SchemaDb(QDateTime now = QDateTime(QDate(2025, 3, 10), QTime(10, 0))) {
        db = std::make_unique<Db>(dir.file(QStringLiteral("notara.sqlite")));
        openSchema(*db, [now] { return now; });
    }
    Db& operator*() { return *db; }
};

// A database file in a fresh folder, opened with the real schema step, the session held directly.
struct SchemaFile {
    TempDir dir;
    Db db{dir.file(QStringLiteral("brevalo.sqlite"))};
    SchemaFile() {
        openSchema(db, [] { return QDateTime(QDate(2025, 3, 10), QTime(10, 0)); });
    }
};

// First column of the first row, as text / integer (null reads as "" / 0).
inline QString text(Db& db, const QString& sql) {
    auto st = db.prepare(sql);
    if (!st.executeStep() || st.getColumn(0).isNull())
        return {};
    return QString::fromUtf8(st.getColumn(0).getText());
}
inline qint64 integer(Db& db, const QString& sql) {
    auto st = db.prepare(sql);
    if (!st.executeStep())
        return 0;
    return st.getColumn(0).getInt64();
}
inline QStringList column(Db& db, const QString& sql) {
    QStringList out;
    auto st = db.prepare(sql);
    while (st.executeStep())
        out << (st.getColumn(0).isNull() ? QStringLiteral("<null>")
                                         : QString::fromUtf8(st.getColumn(0).getText()));
    return out;
}

} // namespace brevalo::schema_test
