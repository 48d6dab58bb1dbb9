#pragma once

// Rows of a table straight from SQLite to their JSON form (the form `rowToJson` gives), without
// building row values or a JSON tree: a year of marks is written in one pass.

#include "data/db.h"
#include "data/tables/table_info.h"

#include <QByteArray>
#include <QStringList>

#include <string>

namespace brevalo {

// A JSON string with the escapes of a compact JSON writer; bytes that are not UTF-8 become U+FFFD.
void appendJsonString(std::string& out, const QByteArray& utf8);

// "[{...},{...}]" with every row of the table in column order. Settings rows whose key is in
// `leaveOutKeys` are left out.
void appendTableRows(Db& db, const TableInfo& table, std::string& out,
                     const QStringList* leaveOutKeys = nullptr);

} // namespace brevalo
