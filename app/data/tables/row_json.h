/*
 * Turns table rows into ordered JSON objects and rebuilds rows from them. rowToJson and
 * rowFromJson walk a row with its visit function and step an index through the table's columns, so
 * the nth visited field takes the nth column's fieldName as its key. Single values go through
 * toJsonValue and fromJsonValue, which pick their form from the type at compile time. A value of
 * the wrong JSON kind throws an InvalidDataFailure and the half-built row is dropped.
 */
#pragma once

// The JSON forms of the row values, apart from the table headers so that only the files that
// write or read rows as JSON compile nlohmann/json.

#include "data/tables/row_support.h"

#include <nlohmann/json.hpp>

namespace brevalo {

// The optional is tested first, because the recursion must strip it before the other types can
// match. Times are written as milliseconds since the epoch, whereas toSql stores whole seconds.
template <class T> nlohmann::ordered_json toJsonValue(const T& v) {
    if constexpr (IsOptional<T>::value)
        return v ? toJsonValue(*v) : nlohmann::ordered_json(nullptr);
    else if constexpr (std::is_same_v<T, QString>)
        return v.toStdString();
    else if constexpr (std::is_same_v<T, QDateTime>)
        return v.toMSecsSinceEpoch();
    else if constexpr (std::is_same_v<T, QByteArray>) {
        // The cast to unsigned char keeps a byte such as 0xFF as 255, where a signed char would
        // give -1.
        auto a = nlohmann::ordered_json::array();
        for (char ch : v)
            a.push_back(static_cast<unsigned char>(ch));
        return a;
    } else if constexpr (std::is_enum_v<T>)
        return enumName(v).toStdString();
    else
        return v;
}

// T is the bare type: rowFromJson strips the optional and handles null before calling, so a null
// that arrives here is refused like any other wrong kind.
template <class T, class J> T fromJsonValue(const J& j, const QString& field) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean())
            throwBadJson(field);
        return j.template get<bool>();
    } else if constexpr (std::is_same_v<T, qint64>) {
        if (!j.is_number_integer())
            throwBadJson(field);
        return j.template get<qint64>();
    } else if constexpr (std::is_same_v<T, double>) {
        // is_number accepts integers too, so a score written as 7 reads as 7.0.
        if (!j.is_number())
            throwBadJson(field);
        return j.template get<double>();
    } else if constexpr (std::is_same_v<T, QString>) {
        if (!j.is_string())
            throwBadJson(field);
        return QString::fromStdString(j.template get<std::string>());
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        // An integer is taken as milliseconds since the epoch. A string must be ISO text; if it
        // does not parse, the QDateTime is invalid and is refused below.
        if (j.is_number_integer())
            return QDateTime::fromMSecsSinceEpoch(j.template get<qint64>());
        if (!j.is_string())
            throwBadJson(field);
        const auto d =
            QDateTime::fromString(QString::fromStdString(j.template get<std::string>()), Qt::ISODateWithMs);
        if (!d.isValid())
            throwBadJson(field);
        return d;
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        if (!j.is_array())
            throwBadJson(field);
        QByteArray out;
        for (const auto& b : j) {
            if (!b.is_number_integer())
                throwBadJson(field);
            out.append(static_cast<char>(b.template get<int>()));
        }
        return out;
    } else {
        if (!j.is_string())
            throwBadJson(field);
        return enumColumnValue<T>(QString::fromStdString(j.template get<std::string>()));
    }
}

// {"fieldName": value, ...} in column order.
template <class R> nlohmann::ordered_json rowToJson(const R& row) {
    const TableInfo& t = R::table();
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    int i = 0;
    R::visit(row, [&](const auto& v) { j[t.columns.at(i++).fieldName.toStdString()] = toJsonValue(v); });
    return j;
}

// Reads the form rowToJson writes; a missing or null field is null for a nullable column and a
// failure otherwise. Throws InvalidDataFailure.
template <class R, class J> R rowFromJson(const J& j) {
    if (!j.is_object())
        throw InvalidDataFailure(QStringLiteral("Expected a JSON object for %1").arg(R::table().rowName));
    const TableInfo& t = R::table();
    R row;
    int i = 0;
    R::visit(row, [&](auto& v) {
        using T = std::decay_t<decltype(v)>;
        const QString& field = t.columns.at(i++).fieldName;
        const auto it = j.find(field.toStdString());
        // The end is tested first, since the end iterator must not be dereferenced.
        const bool missing = it == j.end() || it->is_null();
        if constexpr (IsOptional<T>::value) {
            if (missing)
                v = std::nullopt;
            else
                v = fromJsonValue<typename IsOptional<T>::Inner>(*it, field);
        } else {
            if (missing)
                throwBadJson(field);
            v = fromJsonValue<T>(*it, field);
        }
    });
    return row;
}

} // namespace brevalo
