#pragma once

#include "data/tables/tables.h"

#include <QCoroTask>
#include <QDialog>

#include <optional>

class QPushButton;

namespace brevalo {

class PointValueSelector;
class PointsTextField;

// What the reason editor closes with: the label and the emoji trimmed, one of the six values.
struct ReasonDraft {
    QString label;
    int value = 1;
    QString emoji;
    bool operator==(const ReasonDraft&) const = default;
};

// Adds or edits a point reason ("reason-editor"): the label ("reason-label"), the value, an
// optional emoji ("reason-emoji"), "Cancel·la" ("reason-cancel") and "Desa" ("reason-save"). The
// label is checked when saving; an error keeps the dialog open.
class ReasonEditorDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReasonEditorDialog(std::optional<PointReason> initial, QWidget* parent = nullptr);

    const std::optional<ReasonDraft>& draft() const { return m_draft; }
    int value() const { return m_value; }
    PointsTextField* labelField() const { return m_label; }
    PointsTextField* emojiField() const { return m_emoji; }
    PointValueSelector* selector() const { return m_selector; }

    // Checks the label and, when it is fine, closes with the draft.
    void save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::optional<PointReason> m_initial;
    PointsTextField* m_label;
    PointsTextField* m_emoji;
    PointValueSelector* m_selector;
    int m_value;
    std::optional<ReasonDraft> m_draft;
};

// Opens the editor over `context`'s window; the draft once saved, none when cancelled or dismissed.
QCoro::Task<std::optional<ReasonDraft>> showReasonEditor(QWidget* context,
                                                         std::optional<PointReason> initial = std::nullopt);

} // namespace brevalo
