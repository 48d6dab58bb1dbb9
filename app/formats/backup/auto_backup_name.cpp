/*
 * Builds and reads the names of automatic backups, so that a file's time and device can be told
 * from its name alone. The time is written to the second, so milliseconds are lost on the way
 * back.
 */
#include "formats/backup/auto_backup_name.h"

#include "formats/backup/backup_archive.h"

#include <QRegularExpression>

namespace brevalo {

QString autoBackupName(const QDateTime& time, const std::optional<QString>& deviceTag) {
    const QDateTime utc = time.toUTC();
    QString name = kAutoBackupPrefix + utc.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (deviceTag)
        name += QLatin1Char('-') + *deviceTag;
    return name + kBackupExtension;
}

std::optional<AutoBackupEntry> parseAutoBackupName(const QString& name) {
    // "\z", not "$": "$" also matches before a final line break, and pruning would take that file.
    static const QRegularExpression pattern(
        QStringLiteral("^copia-auto-([0-9]{4})([0-9]{2})([0-9]{2})-([0-9]{2})([0-9]{2})([0-9]{2})(?:-([0-9a-"
                       "z]{1,32}))?\\.brevalo\\z"));
    // A name of any other form gives no entry, which keeps other files in the store out of the
    // list.
    const auto m = pattern.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    // Values beyond their range carry over into the next unit, as date arithmetic does.
    QDate date(year, 1, 1);
    // Months go first, then days: 20240231 becomes 1 February plus 30 days, 2 March 2024.
    date = date.addMonths(month - 1).addDays(day - 1);
    QDateTime time(date, QTime(0, 0), Qt::UTC);
    time = time.addSecs(qint64(hour) * 3600 + qint64(minute) * 60 + second);
    AutoBackupEntry entry;
    entry.name = name;
    entry.time = time;
    // The tag group needs at least one character, so length 0 means there was no tag.
    if (m.capturedLength(7) > 0)
        entry.deviceTag = m.captured(7);
    return entry;
}

QString deviceTagOf(const QString& deviceId) {
    QString tag;
    for (const QChar ch : deviceId.toLower()) {
        // Compared as plain ASCII ranges, so accented letters and other scripts' digits are
        // dropped: "É7-AB" gives "7ab".
        const char16_t c = ch.unicode();
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z'))
            tag += ch;
        if (tag.size() == 8)
            break;
    }
    return tag.isEmpty() ? QStringLiteral("0") : tag;
}

} // namespace brevalo
