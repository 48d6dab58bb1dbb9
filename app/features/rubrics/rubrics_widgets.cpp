/*
 * Holds the shared pieces of the rubric screens: dialogs for a level and a criterion, a picker for
 * the number of levels, and a wrapper that runs a write and shows its failure. Both dialogs work
 * alike: submit() trims and checks the fields, shows their errors together, and stores a result
 * and accepts only when all are valid; runDialog() then reads that result and disposes of the
 * dialog. A number the user left alone goes back as stored, which each dialog knows from an edited
 * flag. The picker keeps its count in the scope, where the next picker finds it.
 */
#include "features/rubrics/rubrics_widgets.h"

#include "base/format.h"
#include "domain/rubric_templates.h"
#include "features/groups/edit/group_form_fields.h"
#include "features/rubrics/rubrics_values.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "state/app_scope.h"
#include "ui/desktop_conventions.h"
#include "ui/open_dialog.h"
#include "ui/style.h"
#include "ui/widgets/card.h"
#include "ui/widgets/edit_dialog_frame.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/segmented_button.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/weight_choice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace brevalo {

namespace {

// These limits are applied by limitStoredLength() on the name fields; submit() doesn't check the
// length again.
constexpr int kLevelNameLength = 40;
constexpr int kCriterionNameLength = 80;
// Shared by requiredName() and rubricInputErrorText(), so a missing name and a missing number show
// the same word.
const QString kRubricRequired = QStringLiteral("Obligatori");

// Title, the content's layout (scrolling when `scrolls`) and "Cancel·la" / "Desa".
QVBoxLayout* rubricDialogFrame(QDialog* dialog, const QString& title, bool scrolls, QPushButton** save) {
    // The title's object name is built from the dialog's, so the caller must set its own first:
    // "level-dialog" gives "level-dialog-title". The confirm button comes back through `save` for
    // the caller to connect.
    dialog->setFixedWidth(440);
    const EditDialogFrame frame =
        editDialogFrame(dialog, title,
                        {.titleName = dialog->objectName() + QStringLiteral("-title"),
                         .body = scrolls ? EditDialogLook::Body::scrolling : EditDialogLook::Body::plain,
                         .spacing = 4});
    *save = addCancelAndConfirm(frame.buttons, dialog, QStringLiteral("Desa"),
                                QStringLiteral("dialog-cancel"), QStringLiteral("dialog-save"));
    return frame.column;
}

// An error line under a field; it stays until the next submit sets it again.
QLabel* rubricErrorLine(QWidget* parent, const QString& objectName, int maxLines = 1) {
    QLabel* label =
        textLabel({}, {.style = &TextStyles::bodySmall, .color = &ColorScheme::error}, parent, objectName);
    // Caps the height at `maxLines` lines plus 2 pixels, so a long message can't keep stretching
    // the dialog.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * maxLines + 2);
    label->hide();
    return label;
}

// No message both empties and hides the label, so an error from an earlier submit doesn't linger.
void showRubricError(QLabel* label, const std::optional<QString>& message) {
    label->setText(message.value_or(QString()));
    label->setVisible(message.has_value());
}

QString shownError(const QLabel* label) {
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false for a
    // set error while the dialog is not on screen.
    return label->isHidden() ? QString() : label->text();
}

std::optional<QString> requiredName(const QString& name) {
    // Expects a trimmed name; one made only of spaces would pass.
    return name.isEmpty() ? std::optional(kRubricRequired) : std::nullopt;
}

// The dialog type must offer a result() that returns an optional, in place of QDialog's integer. A
// cancelled dialog has never set it, so cancelling and being destroyed while open both come out as
// none.
template <class Dialog, class Result> QCoro::Task<std::optional<Result>> runDialog(QPointer<Dialog> dialog) {
    co_await openDialog(dialog);
    if (!dialog)
        co_return std::nullopt;
    // Copied out before deleteLater(), as the result is stored inside the dialog.
    std::optional<Result> result = dialog->result();
    dialog->deleteLater();
    co_return result;
}

} // namespace

// ---- writes -------------------------------------------------------------------------------------

QCoro::Task<bool> rubricsTryWrite(QWidget* context, AsyncAction write) {
    // Fetched before the wait, because `context` may no longer exist when the write fails.
    const AppLocalizations& l10n = AppLocalizations::of(context);
    QPointer<QWidget> guard = context;
    std::exception_ptr failure;
    try {
        // `write` is a by-value parameter and so lives in this coroutine's frame. That matters
        // when it is a coroutine lambda, which reads its captures from the closure throughout the
        // wait.
        co_await write();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return true;
    // With the widget gone there is nowhere to show the message, but the caller still gets false.
    if (guard)
        showSnack(guard.data(), l10n.commonErrorDetail(friendlyError(FailureRef(failure), l10n)));
    co_return false;
}

// ---- texts and colours ----------------------------------------------------------------------------

std::optional<QString> rubricInputErrorText(const AppLocalizations& l10n, RubricInputError error,
                                            std::optional<double> below, std::optional<double> above) {
    switch (error) {
    case RubricInputError::required:
        return kRubricRequired;
    case RubricInputError::invalidNumber:
        return QStringLiteral("Escriu un número vàlid");
    case RubricInputError::outOfRange:
        return QStringLiteral("Ha de ser entre 0 i 10");
    case RubricInputError::duplicate:
        return QStringLiteral("Ja hi ha un nivell amb aquesta nota");
    case RubricInputError::notPositive:
        return QStringLiteral("Ha de ser més gran que 0");
    case RubricInputError::weightTooHigh:
        // The 100 here is only text; the check itself is made by checkCriterionWeight(), and the
        // two have to agree.
        return l10n.rubricsWeightTooHigh(formatNumber(100));
    case RubricInputError::tooLow:
    case RubricInputError::tooHigh:
        // Both errors share one text that depends on the neighbours, not on the side that failed.
        // With `below` 5 and `above` 7 it names both, with only one of them it names that one, and
        // with neither it falls back to the full range.
        if (below && above)
            return l10n.rubricsScoreBetween(formatForEdit(*below), formatForEdit(*above));
        if (below)
            return l10n.rubricsScoreAbove(formatForEdit(*below));
        if (above)
            return l10n.rubricsScoreBelow(formatForEdit(*above));
        return QStringLiteral("Ha de ser entre 0 i 10");
    }
    return std::nullopt;
}

QColor rubricScoreColor(Brightness brightness, double score) {
    // The band colour is adapted to the background: an ink variant for the light theme, a mix with
    // 0.4 of white for the dark one.
    const QColor band = AppColors::score(score);
    if (brightness == Brightness::light)
        return AppColors::lightInk(band);
    return AppColors::lerp(band, QColor(Qt::white), 0.4);
}

QMargins rubricsPagePadding(double maxWidth, double top, double bottom) {
    // Centres the content once the width leaves more than 16 on each side. At maxContentWidth +
    // 100 the sides are 50; at maxContentWidth + 20 they would be 10, so 16 is used and the
    // content becomes narrower than its maximum.
    const int side = int(std::lround(std::max((maxWidth - RubricsContentWidth::maxContentWidth) / 2, 16.0)));
    return QMargins(side, int(std::lround(top)), side, int(std::lround(bottom)));
}

RubricsContentWidth::RubricsContentWidth(QWidget* child, QWidget* parent)
    : ResponsiveCenter(child, maxContentWidth, parent) {}

// ---- level dialog ---------------------------------------------------------------------------------

RubricLevelDialog::RubricLevelDialog(QList<double> otherScores, std::optional<RubricLevel> level,
                                     std::optional<double> below, std::optional<double> above,
                                     QWidget* parent)
    : QDialog(parent), m_otherScores(std::move(otherScores)), m_level(std::move(level)), m_below(below),
      m_above(above) {
    setObjectName(QStringLiteral("level-dialog"));
    QPushButton* save = nullptr;
    QVBoxLayout* content = rubricDialogFrame(
        this, m_level ? QStringLiteral("Edita el nivell") : QStringLiteral("Nou nivell"), false, &save);
    QWidget* body = content->parentWidget();

    m_name = new TextField(QStringLiteral("Nom del nivell"), body);
    m_name->setObjectName(QStringLiteral("level-name"));
    m_name->setText(m_level ? m_level->name : QString());
    limitStoredLength(m_name, kLevelNameLength);
    content->addWidget(m_name);
    m_nameError = rubricErrorLine(body, QStringLiteral("level-name-error"));
    content->addWidget(m_nameError);
    content->addSpacing(8);

    m_score = new TextField(QStringLiteral("Nota (de 0 a 10)"), body);
    m_score->setObjectName(QStringLiteral("level-score"));
    m_score->setPlaceholderText(QStringLiteral("p. ex. 7,5"));
    m_score->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_score->setText(m_level ? formatForEdit(m_level->score) : QString());
    content->addWidget(m_score);
    // Up to three lines, since the messages that name neighbouring scores can be long.
    m_scoreError = rubricErrorLine(body, QStringLiteral("level-score-error"), 3);
    content->addWidget(m_scoreError);

    // Connected after the stored score was put into the field, because textChanged also fires for
    // setText() and would mark an untouched score as edited. The flag is never cleared: typing a
    // change and undoing it still counts as an edit.
    connect(m_score, &QLineEdit::textChanged, this, [this] { m_scoreEdited = true; });
    // Return moves from the name to the score, and only there submits.
    connect(m_name, &QLineEdit::returnPressed, this, [this] { m_score->setFocus(Qt::TabFocusReason); });
    connect(m_score, &QLineEdit::returnPressed, this, &RubricLevelDialog::submit);
    connect(save, &QPushButton::clicked, this, &RubricLevelDialog::submit);
    if (!m_level)
        setProperty("brevaloInitialFocus", QVariant::fromValue<QObject*>(m_name));
}

QString RubricLevelDialog::nameError() const {
    return shownError(m_nameError);
}

QString RubricLevelDialog::scoreError() const {
    return shownError(m_scoreError);
}

void RubricLevelDialog::submit() {
    // The trimmed name is what gets checked and stored, so a name of spaces counts as empty.
    const QString name = m_name->text().trimmed();
    if (m_level && !m_scoreEdited) {
        // The untouched score stays exactly as stored, even where the neighbours would now refuse it.
        showRubricError(m_nameError, requiredName(name));
        showRubricError(m_scoreError, std::nullopt);
        if (!name.isEmpty()) {
            m_result = LevelDialogResult{name, m_level->score};
            accept();
        }
        return;
    }
    // A new or edited score is checked against the neighbours' bounds and the other levels'
    // scores.
    const NumberInput score = checkLevelScore(m_score->text(), m_below, m_above, m_otherScores);
    // Both lines are set before the early return below, so the user sees all the errors of one
    // attempt together.
    showRubricError(m_nameError, requiredName(name));
    showRubricError(m_scoreError, score.error ? rubricInputErrorText(AppLocalizations::of(this), *score.error,
                                                                     m_below, m_above)
                                              : std::nullopt);
    // `value` is tested besides `error` because it is dereferenced next.
    if (name.isEmpty() || score.error || !score.value)
        return;
    // Set before accept(), which ends the wait in runDialog(), where the result is read.
    m_result = LevelDialogResult{name, *score.value};
    accept();
}

QCoro::Task<std::optional<LevelDialogResult>> showLevelDialog(QWidget* context, QList<double> otherScores,
                                                              std::optional<RubricLevel> level,
                                                              std::optional<double> below,
                                                              std::optional<double> above) {
    // A null context is allowed and gives a dialog without a parent. This function is no coroutine
    // itself: it builds the dialog at the call and hands back runDialog()'s task.
    QPointer<RubricLevelDialog> dialog = new RubricLevelDialog(
        std::move(otherScores), std::move(level), below, above, context ? context->window() : nullptr);
    return runDialog<RubricLevelDialog, LevelDialogResult>(dialog);
}

// ---- criterion dialog -----------------------------------------------------------------------------

RubricCriterionDialog::RubricCriterionDialog(std::optional<RubricCriterion> criterion, QWidget* parent)
    : QDialog(parent), m_criterion(std::move(criterion)) {
    setObjectName(QStringLiteral("criterion-dialog"));
    QPushButton* save = nullptr;
    QVBoxLayout* content = rubricDialogFrame(
        this, m_criterion ? QStringLiteral("Edita el criteri") : QStringLiteral("Nou criteri"), true, &save);
    QWidget* body = content->parentWidget();

    m_name = new TextField(QStringLiteral("Nom del criteri"), body);
    m_name->setObjectName(QStringLiteral("criterion-name"));
    m_name->setText(m_criterion ? m_criterion->name : QString());
    limitStoredLength(m_name, kCriterionNameLength);
    content->addWidget(m_name);
    m_nameError = rubricErrorLine(body, QStringLiteral("criterion-name-error"));
    content->addWidget(m_nameError);
    content->addSpacing(8);

    content->addWidget(textLabel(QStringLiteral("Descriptor"), {.style = &TextStyles::labelLarge}, body));
    m_description = new QPlainTextEdit(body);
    m_description->setObjectName(QStringLiteral("criterion-description"));
    m_description->setAccessibleName(QStringLiteral("Descriptor"));
    m_description->setPlaceholderText(QStringLiteral("Què s'hi valora, en una frase"));
    // Tab leaves the descriptor for the next field; by default a plain text editor would insert a
    // tab character.
    m_description->setTabChangesFocus(true);
    m_description->setPlainText(m_criterion ? m_criterion->description : QString());
    const int line = m_description->fontMetrics().lineSpacing();
    // Between two and four lines high: with a line spacing of 20, from 56 to 96 pixels. Longer
    // text scrolls inside the editor.
    m_description->setMinimumHeight(line * 2 + 16);
    m_description->setMaximumHeight(line * 4 + 16);
    content->addWidget(m_description);
    content->addSpacing(12);

    // A new criterion starts with the text of weight 1, and that text is what submit() reads if
    // the user doesn't change it.
    m_weight = new TextController(formatForEdit(m_criterion ? m_criterion->weight : 1.0), this);
    WeightChoice::Options options;
    options.label = QStringLiteral("Quant compta dins de la rúbrica?");
    options.describe = [](double weight) {
        return AppLocalizations::of().rubricsCriterionWeightSays(weightLevelName(weightLevelOf(weight)),
                                                                 formatForEdit(weight));
    };
    if (m_criterion)
        options.initialWeight = m_criterion->weight;
    // Uses the same check and wording as submit(), so the field can't accept while typing what
    // saving then refuses.
    options.validator = [](const QString& text) -> std::optional<QString> {
        const NumberInput checked = checkCriterionWeight(text);
        if (!checked.error)
            return std::nullopt;
        return rubricInputErrorText(AppLocalizations::of(), *checked.error);
    };
    options.fieldKey = QStringLiteral("criterion-weight");
    options.submittable = true;
    m_weightChoice = new WeightChoice(m_weight, options, body);
    content->addWidget(m_weightChoice);
    content->addStretch(1);

    // Connected after the choice was built with its initial weight, so setting that up doesn't
    // count as an edit. The first change after a refused submit also clears that submit's error,
    // which would no longer fit the new text.
    connect(m_weightChoice, &WeightChoice::changed, this, [this] {
        m_weightEdited = true;
        if (m_weightErrorText) {
            m_weightErrorText.reset();
            m_weightChoice->setErrorText(std::nullopt);
        }
    });
    connect(m_weightChoice, &WeightChoice::submitted, this, &RubricCriterionDialog::submit);
    connect(m_name, &QLineEdit::returnPressed, this, [this] { m_description->setFocus(Qt::TabFocusReason); });
    connect(save, &QPushButton::clicked, this, &RubricCriterionDialog::submit);
    if (!m_criterion)
        setProperty("brevaloInitialFocus", QVariant::fromValue<QObject*>(m_name));
    // Caps the dialog's height; the body was made scrolling, so taller content stays reachable.
    setMaximumHeight(640);
}

QString RubricCriterionDialog::nameError() const {
    return shownError(m_nameError);
}

void RubricCriterionDialog::submit() {
    const QString name = m_name->text().trimmed();
    // Checked also when untouched: a stored weight may no longer be valid.
    const NumberInput weight = checkCriterionWeight(m_weight->text());
    showRubricError(m_nameError, requiredName(name));
    // Kept in a member as well as shown, so that the change handler knows whether there is an
    // error to clear.
    m_weightErrorText =
        weight.error ? rubricInputErrorText(AppLocalizations::of(this), *weight.error) : std::nullopt;
    m_weightChoice->setErrorText(m_weightErrorText);
    if (name.isEmpty() || weight.error || !weight.value)
        return;
    // An unedited weight goes back exactly as stored, not as re-read from its text.
    const double value = m_criterion && !m_weightEdited ? m_criterion->weight : *weight.value;
    // The fields are filled by position: descriptor, name, weight. The descriptor may be empty;
    // only the name and the weight are required.
    m_result = CriterionDialogResult{m_description->toPlainText().trimmed(), name, value};
    accept();
}

QCoro::Task<std::optional<CriterionDialogResult>>
showCriterionDialog(QWidget* context, std::optional<RubricCriterion> criterion) {
    QPointer<RubricCriterionDialog> dialog =
        new RubricCriterionDialog(std::move(criterion), context ? context->window() : nullptr);
    return runDialog<RubricCriterionDialog, CriterionDialogResult>(dialog);
}

// ---- level-count picker ---------------------------------------------------------------------------

QString levelPresetPreview(int count) {
    QStringList parts;
    // newRubric() takes a template's levels from the same preset, so this text shows the names and
    // scores such a rubric will get.
    for (const RubricLevelDraft& level : levelPreset(count))
        parts << level.name + QStringLiteral(" (") + formatNumber(level.score) + QStringLiteral(")");
    return parts.join(QStringLiteral(" · "));
}

RubricLevelCountPicker::RubricLevelCountPicker(AppScope& scope, QWidget* parent)
    : QWidget(parent), m_scope(scope) {
    setObjectName(QStringLiteral("level-count-picker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(
        textLabel(QStringLiteral("Nombre de nivells"), {.style = &TextStyles::titleSmall}, this));
    auto* segments = new QWidget(this);
    choiceGroup(segments);
    auto* row = new QHBoxLayout(segments);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Counts 3 and 4 take positions 0 and 1, so the segment at index i stands for i + 3. refresh()
    // relies on that order, and choose() accepts just these two counts.
    for (const int n : {3, 4}) {
        auto* segment = new SegmentButton(AppLocalizations::of().rubricsLevelsCount(n),
                                          SegmentButton::placeOf(n - 3, 2), segments);
        segment->setObjectName(QStringLiteral("level-count-%1").arg(n));
        connect(segment, &QAbstractButton::clicked, this, [this, n] { choose(n); });
        row->addWidget(segment);
        m_segments << segment;
    }
    row->addStretch(1);
    layout->addWidget(segments);
    m_preview = textLabel({}, {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant},
                          this, QStringLiteral("level-count-preview"));
    layout->addWidget(m_preview);
    refresh();
}

int RubricLevelCountPicker::count() const {
    // Read from the scope each time and not cached, so a picker made later starts from the last
    // choice.
    return m_scope.local<NewRubricLevelCount>().count;
}

QString RubricLevelCountPicker::previewText() const {
    return m_preview->text();
}

void RubricLevelCountPicker::choose(int count) {
    if (count != 3 && count != 4)
        return;
    // Stored first, then shown, then announced, so whoever handles countChosen() already finds the
    // new count in the scope and on the screen.
    m_scope.local<NewRubricLevelCount>().count = count;
    refresh();
    Q_EMIT countChosen(count);
}

void RubricLevelCountPicker::refresh() {
    const int n = count();
    // Sets every segment, not just the new one, so the old choice is unchecked. setChecked()
    // doesn't emit clicked(), so this can't call choose() again.
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments[i]->setChecked(i + 3 == n);
    // A stored count other than 3 or 4 would leave both segments unchecked and preview the 4-level
    // preset.
    m_preview->setText(levelPresetPreview(n == 3 ? 3 : 4));
}

} // namespace brevalo
