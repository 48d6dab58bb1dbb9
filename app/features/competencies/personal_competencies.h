#pragma once

// The personal competencies of students with a support plan: one section per student on the
// competencies screen, the note under them, and the dialog in which the grade-entry screen asks
// which of them an activity evaluates.

#include "data/tables/tables.h"
#include "features/competencies/competency_dialogs.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QMap>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace brevalo {

class AppScope;

// "personal-<student id>": a heading, one card per personal competency with its count of
// activities of the term, and "Afegeix una competència pròpia".
class PersonalCompetenciesSection : public QWidget {
    Q_OBJECT
public:
    PersonalCompetenciesSection(AppScope& scope, qint64 groupId, Student student,
                                QMap<qint64, int> linkCounts, QWidget* parent = nullptr);
    ~PersonalCompetenciesSection() override;
    void setLinkCounts(const QMap<qint64, int>& counts);

private:
    void rebuild();
    void buildCards();
    QCoro::Task<void> add();

    struct Held;
    std::unique_ptr<Held> m_held;
    AppScope& m_scope;
    qint64 m_groupId;
    Student m_student;
    QMap<qint64, int> m_counts;
    QVBoxLayout* m_cards;
};

// The note on support plans with the link to the web guide ("personal-note").
QWidget* personalCompetenciesNote(bool hasSupportPlanStudents, QWidget* parent);

// "Amb què avalues …?": one box per personal competency ("adapted-<id>"), "D'acord"
// ("adapted-ok", only with a tick) and "Cancel·la" ("adapted-cancel").
class AdaptedCompetenciesDialog : public FormDialog {
    Q_OBJECT
public:
    AdaptedCompetenciesDialog(const QString& studentName, const QList<Competency>& competencies,
                              const QSet<qint64>& ticked, QWidget* parent = nullptr);
    const QSet<qint64>& ticked() const { return m_ticked; }

private:
    QSet<qint64> m_ticked;
};

// The ticked ids after "D'acord"; none after "Cancel·la" or a dismissal. Writes nothing.
QCoro::Task<std::optional<QSet<qint64>>> showAdaptedCompetenciesDialog(QWidget* context,
                                                                       QList<Competency> competencies,
                                                                       QSet<qint64> ticked,
                                                                       QString studentName);

} // namespace brevalo
