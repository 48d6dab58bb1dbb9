#include "data/repositories/term_results_attendance.h"

namespace brevalo {

AttendanceMark MarkReader::read(const SQLite::Statement& st, int first) {
    return {status(st.getColumn(first)), st.getColumn(first + 1).getInt() != 0,
            dayText(dayId(st.getColumn(first + 2))), st.getColumn(first + 3).getInt()};
}

AttendanceStatus MarkReader::status(const SQLite::Column& c) {
    const QByteArrayView bytes(c.getText(), c.getBytes());
    for (const auto& [name, value] : m_statuses)
        if (name == bytes)
            return value;
    const AttendanceStatus value = enumFromName<AttendanceStatus>(QString::fromUtf8(bytes));
    m_statuses.append({bytes.toByteArray(), value});
    return value;
}

int MarkReader::dayId(const SQLite::Column& c) {
    const char* text = c.getText();
    const int n = c.getBytes();
    qint64 key = n == 10 ? 0 : -1;
    for (int i = 0; i < n && key >= 0; ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? text[i] != '-' : (text[i] < '0' || text[i] > '9'))
            key = -1;
        else if (!dash)
            key = key * 10 + (text[i] - '0');
    }
    if (key >= 0) {
        if (const auto it = m_isoDays.constFind(key); it != m_isoDays.cend())
            return *it;
        m_dayTexts.append(QString::fromUtf8(text, n));
        return m_isoDays.insert(key, int(m_dayTexts.size() - 1)).value();
    }
    const QString day = QString::fromUtf8(text, n);
    if (const auto it = m_otherDays.constFind(day); it != m_otherDays.cend())
        return *it;
    m_dayTexts.append(day);
    return m_otherDays.insert(day, int(m_dayTexts.size() - 1)).value();
}

void AttendanceTallies::read(Db& db) {
    // Where each student's day is in its group's list, by day number (0: not yet, else index + 1).
    // Rows come group by group, so the last group's lists are kept at hand.
    QHash<qint64, QHash<qint64, std::vector<qsizetype>>> slots; // group -> student -> day
    qint64 lastGroup = -1;
    QHash<qint64, std::vector<qsizetype>>* groupSlots = nullptr;
    std::vector<Day>* days = nullptr;
    auto st = db.prepare(QStringLiteral(
        "SELECT group_id, student_id, status, justified, day, session FROM attendance_records"));
    while (st.executeStep()) {
        const qint64 group = st.getColumn(0).getInt64();
        const qint64 student = st.getColumn(1).getInt64();
        const AttendanceStatus status = m_marks.status(st.getColumn(2));
        const bool justified = st.getColumn(3).getInt() != 0;
        const int day = m_marks.dayId(st.getColumn(4));
        if (!days || group != lastGroup) {
            lastGroup = group;
            groupSlots = &slots[group];
            days = &m_days[group];
        }
        std::vector<qsizetype>& slot = (*groupSlots)[student];
        if (slot.size() <= size_t(day))
            slot.resize(size_t(m_marks.dayCount()), 0);
        if (slot[size_t(day)] == 0) {
            days->push_back({student, day});
            slot[size_t(day)] = qsizetype(days->size());
        }
        Day& d = (*days)[size_t(slot[size_t(day)] - 1)];
        if (st.getColumn(5).getInt() != 0)
            d.otherList = true;
        switch (status) {
        case AttendanceStatus::present:
            ++d.present;
            break;
        case AttendanceStatus::late:
            ++d.late;
            if (justified)
                ++d.justifiedLate;
            break;
        case AttendanceStatus::absent:
            ++d.absent;
            d.absencesJustified = d.absencesJustified && justified;
            break;
        }
    }
}

QHash<qint64, AttendanceSummary> AttendanceTallies::summaries(qint64 groupId, const QString& firstDay,
                                                              const QString& lastDay) const {
    QHash<qint64, AttendanceSummary> out;
    const auto days = m_days.constFind(groupId);
    if (days == m_days.cend())
        return out;
    // Days compare as their texts do, as a read of the term's marks compares them.
    std::vector<char> inTerm(size_t(m_marks.dayCount()));
    for (int i = 0; i < m_marks.dayCount(); ++i)
        inTerm[size_t(i)] = m_marks.dayText(i) >= firstDay && m_marks.dayText(i) <= lastDay;
    for (const Day& d : *days) {
        if (!inTerm[size_t(d.dayId)])
            continue;
        AttendanceSummary& s = out[d.student];
        s.usesSessions = s.usesSessions || d.otherList;
        s.present += d.present;
        s.late += d.late;
        s.justifiedLate += d.justifiedLate;
        s.absentMarks += d.absent;
        if (d.absent > 0) {
            ++s.absentDays;
            if (d.absencesJustified)
                ++s.justifiedAbsentDays;
            if (d.present + d.late > 0)
                ++s.halfDays;
        }
    }
    return out;
}

} // namespace brevalo
