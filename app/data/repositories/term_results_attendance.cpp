/*
 * Condenses a group's attendance marks into one tally per student and day, then adds up the days
 * of a term. MarkReader gives each distinct day text a small number, which AttendanceTallies uses
 * as an index, so texts are compared once per day and not once per mark. A group has to be read
 * before its summaries are asked for; until then the answer is empty.
 */
#include "data/repositories/term_results_attendance.h"

#include <algorithm>

namespace brevalo {

AttendanceMark MarkReader::read(const RowCursor& rows, int first) {
    return {status(rows.bytes(first)), rows.integer(first + 1) != 0, dayText(dayId(rows.bytes(first + 2))),
            int(rows.integer(first + 3))};
}

// Compares the raw bytes first, so a known status needs no QString. The position in names is cast
// to the enum, so both must keep the same order.
AttendanceStatus MarkReader::status(std::string_view name) {
    const auto& names = StoredEnum<AttendanceStatus>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<AttendanceStatus>(i);
    return enumFromName<AttendanceStatus>(QString::fromUtf8(name.data(), qsizetype(name.size())));
}

int MarkReader::dayId(std::string_view day) {
    const char* text = day.data();
    const int n = int(day.size());
    // Packs a day of the form yyyy-MM-dd into its digits, so 2024-03-05 becomes 20240305; -1 marks
    // a text of another form. Only the form is checked, not whether the date exists.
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
        // Both maps draw their numbers from m_dayTexts, so a number is the index of its text
        // whichever map holds it.
        return m_isoDays.insert(key, int(m_dayTexts.size() - 1)).value();
    }
    const QString other = QString::fromUtf8(text, n);
    if (const auto it = m_otherDays.constFind(other); it != m_otherDays.cend())
        return *it;
    m_dayTexts.append(other);
    return m_otherDays.insert(other, int(m_dayTexts.size() - 1)).value();
}

// Call it once per group on an object: the slots start empty each time, so a second read would
// append the same days again and double the summaries.
void AttendanceTallies::read(Db& db, qint64 groupId) {
    // Where each student's day is in the group's list, by day number (0: not yet, else index + 1).
    QHash<qint64, std::vector<qsizetype>> slots;
    std::vector<Day>& days = m_days[groupId];
    RowCursor st(db,
                 QStringLiteral("SELECT student_id, status, justified, day, session FROM attendance_records "
                                "WHERE group_id = ?"),
                 {SqlValue(groupId)});
    while (st.next()) {
        const qint64 student = st.integer(0);
        const AttendanceStatus status = m_marks.status(st.bytes(1));
        const bool justified = st.integer(2) != 0;
        const int day = m_marks.dayId(st.bytes(3));
        std::vector<qsizetype>& slot = slots[student];
        // dayId has already counted this day, so dayCount is above its number and the slot will
        // fit. Doubling keeps the resizes few as new days turn up.
        if (slot.size() <= size_t(day))
            slot.resize(std::max(size_t(m_marks.dayCount()), 2 * slot.size()), 0);
        if (slot[size_t(day)] == 0) {
            days.push_back({student, day});
            slot[size_t(day)] = qsizetype(days.size());
        }
        // Taken after push_back, which may move the elements.
        Day& d = days[size_t(slot[size_t(day)] - 1)];
        if (st.integer(4) != 0)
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
            // One unjustified absence settles the whole day, whatever marks follow.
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
    // Both ends count. Each distinct day is compared once here, and the loop below only looks up
    // the result.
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
        // A day with two absences and one late mark adds 2 to absentMarks, but 1 each to
        // absentDays and halfDays.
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
