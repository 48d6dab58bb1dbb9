#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace brevalo {

inline const QString kAutoBackupPrefix = QStringLiteral("copia-auto-");

// One automatic backup file found in a store.
struct AutoBackupEntry {
    QString name;
    QDateTime time; // UTC, from the name
    std::optional<QString> deviceTag;
    bool operator==(const AutoBackupEntry&) const = default;
};

// "copia-auto-YYYYMMDD-HHMMSS[-tag].brevalo" with the time in UTC.
QString autoBackupName(const QDateTime& time, const std::optional<QString>& deviceTag);

// The entry a file name stands for; none unless the name is exactly an automatic backup's
// (a tag of 1 to 32 characters from 0-9 and a-z).
std::optional<AutoBackupEntry> parseAutoBackupName(const QString& name);

// The device id in lower case with everything but 0-9 and a-z removed, its first 8 characters;
// "0" when nothing is left.
QString deviceTagOf(const QString& deviceId);

} // namespace brevalo
