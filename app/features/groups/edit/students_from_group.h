#pragma once

#include "base/live.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace brevalo {

class AppScope;

// The students picked from another group for a new group: how that group is named to the
// teacher and the ticked student ids in list order.
struct StudentsFromGroup {
    QString label;
    QList<qint64> studentIds;
    bool operator==(const StudentsFromGroup&) const = default;
};

// Whether some group has at least one student to copy; false while the counts load or after they
// failed. Follows the student counts for as long as it lives.
class StudentsToImport : public QObject {
    Q_OBJECT
public:
    explicit StudentsToImport(AppScope& scope, QObject* parent = nullptr);
    bool value() const { return m_value; }

Q_SIGNALS:
    void changed(bool value);

private:
    void update();
    Live<QMap<qint64, int>> m_counts;
    bool m_value = false;
};

// Pushes the list of groups, then the students of the one chosen; completes with the students
// picked, or none when the teacher goes back.
QCoro::Task<std::optional<StudentsFromGroup>> pickStudentsFromGroup(QWidget* context, AppScope& scope);

} // namespace brevalo

Q_DECLARE_METATYPE(brevalo::StudentsFromGroup)
