#pragma once

#include "data/schema_test_support.h"
#include "support/seed.h"

#include <gtest/gtest.h>

#include <optional>

namespace brevalo::test {

inline qint64 insertRow(Db& db, const QString& sql) {
    db.exec(sql);
    return db.sql().getLastInsertRowid();
}

// A fresh schema database with group "A" and one block "B" in its first term, where rubric
// activities go.
struct RubricBlockFixture : ::testing::Test {
    schema_test::SchemaFile file;
    Db& s = file.db;
    qint64 g = seed::group(s, QStringLiteral("A"));
    qint64 term = schema_test::integer(s, "SELECT MIN(id) FROM terms");
    qint64 block =
        insertRow(s, QStringLiteral("INSERT INTO categories (group_id, term_id, name) VALUES (%1, %2, 'B')")
                         .arg(g)
                         .arg(term));

    // An activity of the block of `type`, using the rubric (or none).
    qint64 activity(std::optional<qint64> rubricId, const char* type = "rubric") {
        return insertRow(s, QStringLiteral("INSERT INTO activities (category_id, name, day, type, rubric_id) "
                                           "VALUES (%1, 'Act', '2024-10-01', '%2', %3)")
                                .arg(block)
                                .arg(QString::fromLatin1(type))
                                .arg(rubricId ? QString::number(*rubricId) : QStringLiteral("NULL")));
    }
};

} // namespace brevalo::test
