#pragma once

#include "data/tables/tables.h"
#include "domain/terms_rules.h"

#include <QCoroTask>
#include <QDate>
#include <QDialog>

#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace brevalo {

class InlineNote;

struct TermSheetResult {
    QString endDay;
    QString name; // trimmed
    QString startDay;
    bool operator==(const TermSheetResult&) const = default;
};

// The days the picker allows: the start of an existing term stays in its school year; every other
// day may be from 2000 to 2100.
std::pair<QDate, QDate> termPickerRange(const std::optional<Term>& term, bool start);

// The days a new term is proposed with: the day after the latest end (today without terms),
// covering 90 days.
std::pair<QString, QString> proposedTermDays(const QList<Term>& terms, const QString& today);

// The sheet to add or edit a term ("term-sheet"): name ("term-name"), start and end ("term-start",
// "term-end"), the end-before-start error or the overlap warning, "Cancel·la" and "Desa".
class TermEditSheet : public QDialog {
    Q_OBJECT
public:
    TermEditSheet(std::optional<Term> term, QList<Term> terms, const QString& today, QWidget* context);

    // None when cancelled or dismissed.
    static QCoro::Task<std::optional<TermSheetResult>> ask(QWidget* context, std::optional<Term> term,
                                                           QList<Term> terms, QString today);

    void setStart(const QString& day);
    void setEnd(const QString& day);
    QString start() const { return m_start; }
    QString end() const { return m_end; }
    std::optional<TermSheetResult> result() const { return m_result; }
    void save();

private:
    void refresh();
    QCoro::Task<void> pick(bool start);

    std::optional<Term> m_term;
    QList<Term> m_terms;
    QString m_start;
    QString m_end;
    bool m_submitted = false;
    std::optional<TermSheetResult> m_result;
    QLineEdit* m_name;
    QLabel* m_counter;
    QLabel* m_nameError;
    QPushButton* m_startButton;
    QPushButton* m_endButton;
    InlineNote* m_endError;
    InlineNote* m_overlap;
    QPushButton* m_save;
    QScrollArea* m_scroll;
};

} // namespace brevalo
