#pragma once

#include "data/documents/esfera_columns.h"
#include "data/tables/curriculum_tables.h"

#include <QCoroTask>
#include <QDialog>
#include <QSet>

#include <optional>

class QVBoxLayout;

namespace brevalo {

class MarkedChoiceChip;
class PointsTextField;

// The form of one custom column ("esfera-column-dialog"): its name as esfer@ shows it
// ("esfera-column-name"), what goes in it (chips "esfera-kind-competencies", "esfera-kind-subject",
// "esfera-kind-empty") and, for competencies, which ones ("esfera-pick-<id>"). "Fet"
// ("esfera-column-done") closes it with the column; "Cancel·la" ("esfera-column-cancel") with none.
class EsferaColumnDialog : public QDialog {
    Q_OBJECT
public:
    EsferaColumnDialog(std::optional<EsferaColumnDef> def, QList<Competency> competencies,
                       QString subjectLabel, QWidget* parent = nullptr);

    const std::optional<EsferaColumnDef>& result() const { return m_result; }
    EsferaColumnKind kind() const { return m_kind; }
    void chooseKind(EsferaColumnKind kind);
    // Closes with the column unless the name is empty, which shows "Posa-hi un nom.".
    void finish();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildKindBody();

    std::optional<EsferaColumnDef> m_initial;
    QList<Competency> m_competencies;
    QString m_subjectLabel;
    PointsTextField* m_name;
    QList<MarkedChoiceChip*> m_chips;
    QVBoxLayout* m_kindBody;
    QWidget* m_kindContent = nullptr;
    EsferaColumnKind m_kind;
    QSet<QString> m_picked;
    std::optional<EsferaColumnDef> m_result;
};

// Opens the form over `context`'s window; the column after "Fet", none when cancelled or dismissed.
QCoro::Task<std::optional<EsferaColumnDef>> showEsferaColumnDialog(QWidget* context,
                                                                   std::optional<EsferaColumnDef> def,
                                                                   QList<Competency> competencies,
                                                                   QString subjectLabel);

} // namespace brevalo
