/*
 * Runs the form in which a block of the grade formula is created or edited, up to the write in the
 * database. refresh() derives what is shown from the chosen kind, the points fields and the live
 * data; edits to those fields, a choice of kind and live changes all lead to it. save() checks the
 * fields, counts the activities again when the change of kind requires it, and writes in one
 * transaction that can still refuse. m_saving bars a second save while one runs, and m_saved has
 * to be set before the dialog is accepted, because showCategorySheet() looks at both.
 */
#include "features/formula/category_sheet.h"

#include "base/format.h"
#include "base/while_alive.h"
#include "data/repositories/gradebook_repository.h"
#include "domain/grading.h"
#include "features/formula/formula_values.h"
#include "features/groups/edit/group_form_fields.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "state/app_scope.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/form_keys.h"
#include "ui/open_dialog.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/inline_note.h"
#include "ui/widgets/responsive_center.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/sheet_scroll.h"
#include "ui/widgets/symbols.h"
#include "ui/widgets/text_field.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brevalo {

namespace {

const QString kRequired = QStringLiteral("Obligatori");
const QString kInvalid = QStringLiteral("Escriu un número vàlid");

// An empty result means there is no error, which showFieldError() turns into a hidden line. The
// text for a value out of range comes from the caller, because the limits differ from field to
// field.
QString checkMessage(const NumberCheck& check, const QString& outOfRange) {
    if (!check.error)
        return {};
    switch (*check.error) {
    case NumberInputError::empty:
        return kRequired;
    case NumberInputError::invalid:
        return kInvalid;
    case NumberInputError::outOfRange:
        return outOfRange;
    }
    return {};
}

// Starts hidden, and a hidden widget takes no room in the layout, so the form has no gap under a
// field without an error.
QLabel* fieldErrorLine(QWidget* parent, const QString& objectName) {
    QLabel* label =
        textLabel({}, {.style = &TextStyles::bodySmall, .color = &ColorScheme::error}, parent, objectName);
    label->setContentsMargins(16, 4, 16, 0);
    label->hide();
    return label;
}

void showFieldError(QLabel* label, const QString& text) {
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

// A "%" at the end of a field.
void addSuffix(QLineEdit* field, const QString& suffix) {
    auto* label = new QLabel(suffix, field);
    label->setObjectName(QStringLiteral("field-suffix"));
    setThemeTextColor(label, &ColorScheme::onSurfaceVariant);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The extra 24 pixels on the right keep typed text from running under the suffix.
    QMargins margins = field->textMargins();
    margins.setRight(margins.right() + 24);
    field->setTextMargins(margins);
    // A QLineEdit does not lay out its children, so this small filter places the label. It is a
    // child of the field and is deleted with it, which is why the caller keeps no pointer to it.
    struct Place : QObject {
        QLabel* label;
        Place(QLineEdit* f, QLabel* l) : QObject(f), label(l) { f->installEventFilter(this); }
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Resize || e->type() == QEvent::Show) {
                auto* f = static_cast<QWidget*>(o);
                label->adjustSize();
                // Right-aligned 16 pixels from the edge and 6 below the middle. In a field of 200
                // by 56, a label of 14 by 20 lands at x = 170, y = 24.
                label->move(f->width() - label->width() - 16, (f->height() - label->height()) / 2 + 6);
            }
            // False lets the field handle its own resize and show events as well.
            return false;
        }
    };
    new Place(field, label);
}

// The input hint just suggests a keyboard layout and does not restrict what can be typed; the
// texts are validated by the check functions.
QLineEdit* numberField(const QString& label, QWidget* parent, const QString& objectName) {
    auto* field = new TextField(label, parent);
    field->setObjectName(objectName);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

} // namespace

// One of the two ways of computing a block: a card with a radio mark, an icon, a title and what it
// means. The chosen one is tinted and outlined in the primary colour.
class KindOption : public QAbstractButton {
public:
    KindOption(const QString& symbol, const QString& title, const QString& body, QWidget* parent)
        : QAbstractButton(parent), m_symbol(symbol), m_title(title), m_body(body) {
        setCheckable(true);
        // The two options do not exclude each other by themselves: CategorySheet::refresh() sets
        // both from m_kind. That also repairs a click on the chosen option, which Qt first
        // unchecks.
        setAutoExclusive(false);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setText(title);
        setAccessibleName(title);
        setAccessibleDescription(body);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    // Has to agree with the layout in paintEvent(): 12 above, the title line, a gap of 2, the
    // wrapped body and 12 below. At a width of 320 the text gets 320 - 82 - 16 = 222 pixels; a
    // title of 20 and a body of 32 then give 78. The result does not go under 56, and the height
    // of 10000 leaves the body free to wrap.
    int heightForWidth(int w) const override {
        const AppTheme& theme = currentTheme();
        const int textWidth = std::max(40, w - kTextLeft - 16);
        const int titleH = QFontMetrics(theme.text.titleSmall).height();
        const int bodyH = QFontMetrics(theme.text.bodySmall)
                              .boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, m_body)
                              .height();
        return std::max(56, 12 + titleH + 2 + bodyH + 12);
    }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }
    QSize minimumSizeHint() const override { return {160, 56}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& theme = currentTheme();
        const ColorScheme& s = theme.scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        const double border = on ? 2 : 1;
        // A pen is centred on its path, so moving the box in by half the border keeps the whole
        // stroke inside the widget for both thicknesses.
        const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        p.setPen(QPen(on ? s.primary : s.outlineVariant, border));
        p.setBrush(on ? withAlpha(s.primaryContainer, 0.5) : QColor(Qt::transparent));
        p.drawRoundedRect(box, 12, 12);
        if (underMouse() || hasFocus()) {
            p.setPen(Qt::NoPen);
            // Focus gets the stronger tint, so it stays recognisable when the pointer is over the
            // option too.
            p.setBrush(withAlpha(s.onSurface, hasFocus() ? 0.10 : 0.05));
            p.drawRoundedRect(box, 12, 12);
        }
        // Radio mark.
        const QRectF radio(14, height() / 2.0 - 10, 20, 20);
        p.setPen(QPen(on ? s.primary : s.onSurfaceVariant, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(radio.adjusted(1, 1, -1, -1));
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(s.primary);
            // Taking 5 pixels from each side of the 20-pixel mark leaves a dot 10 pixels wide.
            p.drawEllipse(radio.adjusted(5, 5, -5, -5));
        }
        paintSymbol(&p, m_symbol, QRectF(46, height() / 2.0 - 12, 24, 24),
                    on ? s.primary : s.onSurfaceVariant);
        // The columns follow from fixed numbers: the mark covers 14 to 34, the icon 46 to 70, and
        // the text begins 12 pixels further, at kTextLeft = 82. Changing one of them means
        // changing heightForWidth() as well if the text width is affected.
        const QRect textBox(kTextLeft, 12, width() - kTextLeft - 16, height() - 24);
        p.setFont(theme.text.titleSmall);
        p.setPen(s.onSurface);
        const int titleH = QFontMetrics(theme.text.titleSmall).height();
        p.drawText(QRect(textBox.left(), textBox.top(), textBox.width(), titleH),
                   Qt::AlignLeft | Qt::AlignVCenter, m_title);
        p.setFont(theme.text.bodySmall);
        p.setPen(s.onSurfaceVariant);
        p.drawText(
            QRect(textBox.left(), textBox.top() + titleH + 2, textBox.width(), textBox.height() - titleH),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_body);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // click() emits the same signal as the mouse, so Return picks the option here instead
            // of going on to the dialog.
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    static constexpr int kTextLeft = 82;
    QString m_symbol;
    QString m_title;
    QString m_body;
};

// As tall as the form (the sheet stops at 90 % of the window and scrolls the rest).
class FitScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // QScrollArea caps its own size hint, which would make the sheet scroll although the window
    // has room. The hint of the content is used instead, with 2 pixels to spare.
    QSize sizeHint() const override {
        return widget() ? widget()->sizeHint() + QSize(0, 2) : QScrollArea::sizeHint();
    }
};

// Suggests what is missing to reach 100: blocks of 40 and 35 give 25. When they already add up to
// 100 or more, the field starts empty and the user has to decide.
QString newBlockWeightText(const QList<GradeCategory>& blocks) {
    QList<double> weights;
    for (const GradeCategory& c : blocks)
        weights << c.weight;
    const double missing = 100 - sumWeights(weights);
    return missing > 0 ? formatNumber(missing) : QString();
}

// Gives nothing while either text is not accepted, and refresh() then hides the example.
std::optional<double> pointsExampleGrade(const QString& baseText, const QString& pointValueText) {
    const NumberCheck base = checkPointsBase(baseText);
    const NumberCheck value = checkPointValue(pointValueText);
    if (!base.accepted() || !value.accepted())
        return std::nullopt;
    // The example goes through computeTermResult() with this single block, so it follows the real
    // grading rules and not a second copy of them. The id 0 serves just to find the block's result
    // again below.
    const CategoryInput block{0, 1, CategoryKind::dailyPoints, *base.value, *value.value};
    const TermResult result = computeTermResult({}, {}, {block}, 2);
    const CategoryResult* daily = result.category(0);
    return daily ? daily->score : std::nullopt;
}

// Builds the whole form once, with the parts for both kinds, and leaves it to refresh() to show or
// hide them. The given blocks and activity count stand in until the two watched values have
// loaded.
CategorySheet::CategorySheet(QWidget* context, AppScope& scope, QList<GradeCategory> blocks, qint64 groupId,
                             qint64 termId, std::optional<GradeCategory> existing, int activityCount)
    : BottomSheet(context, {.maxWidth = 720, .ownMessenger = true}), m_scope(scope), m_groupId(groupId),
      m_termId(termId), m_givenBlocks(std::move(blocks)), m_existing(std::move(existing)),
      m_givenActivityCount(activityCount), m_blocks(scope.watch<FormulaCategoriesValue>({groupId, termId})),
      m_usage(scope.watch<FormulaCategoryUsageValue>({groupId, termId})) {
    setObjectName(QStringLiteral("category-sheet"));
    const QString title = m_existing ? QStringLiteral("Edita el bloc") : QStringLiteral("Bloc nou");
    setWindowTitle(title);
    m_kind = m_existing ? m_existing->kind : CategoryKind::standard;

    auto* scroll = new FitScroll(panel());
    makeSeeThroughScroll(scroll);
    auto* form = new QWidget();
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(24, 0, 24, 24);
    column->setSpacing(0);

    column->addWidget(textLabel(title, {.style = &TextStyles::titleLarge, .wrap = false}, form,
                                QStringLiteral("category-sheet-title")));
    column->addSpacing(16);

    m_name = new TextField(QStringLiteral("Nom del bloc"), form);
    m_name->setObjectName(QStringLiteral("category-name"));
    setFieldHint(m_name, QStringLiteral("Per exemple, Exàmens"));
    limitStoredLength(m_name, 60);
    m_name->setText(m_existing ? m_existing->name : QString());
    column->addWidget(m_name);
    m_nameError = fieldErrorLine(form, QStringLiteral("category-name-error"));
    column->addWidget(m_nameError);
    column->addSpacing(12);

    m_weight = numberField(QStringLiteral("Pes"), form, QStringLiteral("category-weight"));
    addSuffix(m_weight, QStringLiteral("%"));
    // The text is just a rendering of the stored number. Unless the user types in the field,
    // save() writes the stored number and not this text.
    m_weight->setText(m_existing ? formatForEdit(m_existing->weight) : newBlockWeightText(m_givenBlocks));
    column->addWidget(m_weight);
    m_weightError = fieldErrorLine(form, QStringLiteral("category-weight-error"));
    column->addWidget(m_weightError);
    column->addSpacing(20);

    column->addWidget(textLabel(QStringLiteral("Com es calcula la nota del bloc"),
                                {.style = &TextStyles::titleSmall, .wrap = false}, form,
                                QStringLiteral("category-kind-heading")));
    column->addSpacing(8);
    m_standard = new KindOption(
        QStringLiteral("assignment"), QStringLiteral("Normal"),
        QStringLiteral("Mitjana de les activitats del bloc (exàmens, treballs, deures…)."), form);
    m_standard->setObjectName(QStringLiteral("category-kind-standard"));
    column->addWidget(m_standard);
    column->addSpacing(8);
    m_daily =
        new KindOption(QStringLiteral("thumbs_up_down"), QStringLiteral("Actitud (punts de classe)"),
                       QStringLiteral("La nota surt dels punts positius i negatius de classe: nota = base + "
                                      "punts × valor, entre 0 i 10."),
                       form);
    m_daily->setObjectName(QStringLiteral("category-kind-daily"));
    column->addWidget(m_daily);
    column->addSpacing(8);
    // Connected to clicked and not to toggled: refresh() calls setChecked(), which emits toggled,
    // and would otherwise lead back into chooseKind().
    connect(m_standard, &QAbstractButton::clicked, this, [this] { chooseKind(CategoryKind::standard); });
    connect(m_daily, &QAbstractButton::clicked, this, [this] { chooseKind(CategoryKind::dailyPoints); });

    // Sits outside m_pointsBox because it appears exactly when a conflict hides that box.
    m_duplicate = new InlineNote({}, QStringLiteral("error_outline"), &ColorScheme::error, form,
                                 QStringLiteral("category-duplicate-note"));
    column->addWidget(m_duplicate);

    m_pointsBox = new QWidget(form);
    auto* points = new QVBoxLayout(m_pointsBox);
    points->setContentsMargins(0, 0, 0, 0);
    points->setSpacing(8);
    m_kindWarning = new InlineNote({}, QStringLiteral("warning_amber"), &ColorScheme::error, m_pointsBox,
                                   QStringLiteral("category-kind-warning"));
    points->addWidget(m_kindWarning);
    auto* sideBySide = new QHBoxLayout();
    sideBySide->setSpacing(12);
    auto* baseColumn = new QVBoxLayout();
    baseColumn->setSpacing(0);
    m_base =
        numberField(QStringLiteral("Nota de partida (base)"), m_pointsBox, QStringLiteral("category-base"));
    // 5.0 and 0.5 are also the defaults in save(); keep the two places equal, or the form would
    // offer other values than those stored for a block without points.
    m_base->setText(formatForEdit(m_existing ? m_existing->pointsBase : 5.0));
    baseColumn->addWidget(m_base);
    m_baseError = fieldErrorLine(m_pointsBox, QStringLiteral("category-base-error"));
    baseColumn->addWidget(m_baseError);
    // The stretch keeps both fields at the top, so an error line under one of them does not push
    // the other out of line.
    baseColumn->addStretch(1);
    auto* valueColumn = new QVBoxLayout();
    valueColumn->setSpacing(0);
    m_pointValue = numberField(QStringLiteral("Valor de cada punt"), m_pointsBox,
                               QStringLiteral("category-point-value"));
    m_pointValue->setText(formatForEdit(m_existing ? m_existing->pointValue : 0.5));
    valueColumn->addWidget(m_pointValue);
    m_pointValueError = fieldErrorLine(m_pointsBox, QStringLiteral("category-point-value-error"));
    valueColumn->addWidget(m_pointValueError);
    valueColumn->addStretch(1);
    sideBySide->addLayout(baseColumn, 1);
    sideBySide->addLayout(valueColumn, 1);
    points->addLayout(sideBySide);
    m_example = new InlineNote({}, QStringLiteral("lightbulb_outline"), nullptr, m_pointsBox,
                               QStringLiteral("category-example"));
    points->addWidget(m_example);
    column->addWidget(m_pointsBox);
    column->addSpacing(20);

    m_save = pushButton(QStringLiteral("Desa"), {.symbol = QStringLiteral("check"), .minHeight = 52}, form,
                        QStringLiteral("category-save"));
    m_save->setFixedHeight(52);
    // Return in a field already saves through returnPressed below, so the button must not answer
    // the same key as the dialog's automatic default.
    m_save->setAutoDefault(false);
    column->addWidget(m_save);
    column->addStretch(1);

    auto* center = new ResponsiveCenter(form, 720);
    scroll->setWidget(center);
    // Has to come after setWidget(), which switches the background fill on.
    center->setAutoFillBackground(false); // the panel's colour shows through
    contentLayout()->addWidget(scroll);

    // textEdited fires for typing and not for setText(), so filling in the form above does not
    // count as an edit. The weight needs no refresh(), because nothing shown there depends on it.
    connect(m_weight, &QLineEdit::textEdited, this, [this] { m_weightRetyped = true; });
    connect(m_base, &QLineEdit::textEdited, this, [this] {
        m_baseRetyped = true;
        refresh();
    });
    connect(m_pointValue, &QLineEdit::textEdited, this, [this] {
        m_pointValueRetyped = true;
        refresh();
    });
    for (QLineEdit* field : {m_name, m_weight, m_base, m_pointValue})
        connect(field, &QLineEdit::returnPressed, this, [this] { runDetached(save()); });
    connect(m_save, &QPushButton::clicked, this, [this] { runDetached(save()); });
    connect(m_blocks.get(), &LiveBase::changed, this, &CategorySheet::refresh);
    connect(m_usage.get(), &LiveBase::changed, this, &CategorySheet::refresh);
    // Sets the first visibility of the notes and the points box, which the code above leaves open.
    refresh();
    // The name is the first thing to change, of a new block and of one being edited alike.
    setProperty("brevaloInitialFocus", QVariant::fromValue<QObject*>(m_name));
    setFormSave(this, m_save);
    if (!m_existing)
        m_name->setFocus();
}

QList<GradeCategory> CategorySheet::termBlocks() const {
    return m_blocks->valueOr(m_givenBlocks);
}

// Finds another attitude block in the term, since there may be just one. The block being edited is
// left out by its id; otherwise an attitude block would conflict with itself.
std::optional<GradeCategory> CategorySheet::conflictingBlock() const {
    if (m_kind != CategoryKind::dailyPoints)
        return std::nullopt;
    return existingDailyPoints(termBlocks(),
                               m_existing ? std::optional<qint64>(m_existing->id) : std::nullopt);
}

// A new block has no activities yet. For an existing one the count given at opening serves until
// the live count arrives.
int CategorySheet::activityCount() const {
    if (!m_existing)
        return 0;
    if (!m_usage->hasValue())
        return m_givenActivityCount;
    return m_usage->value()->value(m_existing->id).activities;
}

// A normal block that already holds activities cannot become an attitude block: with 3 activities,
// choosing the other kind disables saving. Going from attitude to normal is not held back here.
bool CategorySheet::kindChangeBlocked() const {
    return m_existing && m_existing->kind == CategoryKind::standard && m_kind == CategoryKind::dailyPoints &&
           activityCount() > 0;
}

void CategorySheet::chooseKind(CategoryKind kind) {
    m_kind = kind;
    refresh();
}

// Recomputes the state of the form from scratch, so it can be called at any time and as often as
// needed. Code that changes m_kind or m_saving has to call it afterwards.
void CategorySheet::refresh() {
    const AppLocalizations& l10n = AppLocalizations::of(this);
    m_standard->setChecked(m_kind == CategoryKind::standard);
    m_daily->setChecked(m_kind == CategoryKind::dailyPoints);
    const std::optional<GradeCategory> conflict = conflictingBlock();
    m_duplicate->setVisible(conflict.has_value());
    if (conflict)
        m_duplicate->setText(l10n.formulaDailyPointsDuplicate(conflict->name));
    m_pointsBox->setVisible(!conflict && m_kind == CategoryKind::dailyPoints);
    const bool blocked = kindChangeBlocked();
    m_kindWarning->setVisible(blocked);
    if (blocked)
        m_kindWarning->setText(l10n.formulaKindChangeWarning(activityCount()));
    const std::optional<double> example = pointsExampleGrade(m_base->text(), m_pointValue->text());
    m_example->setVisible(example.has_value());
    if (example)
        m_example->setText(l10n.formulaPointsExample(formatScore(example)));
    // A wrong field or a second attitude block does not disable the button; save() stops on those,
    // so pressing it brings up the field errors.
    m_save->setEnabled(!m_saving && !blocked);
    relayout();
}

// Goes through all the fields without stopping at the first error, so a blank name and a refused
// weight are both marked in one go. Texts corrected since the last attempt lose their message.
bool CategorySheet::checkFields() {
    bool ok = true;
    const QString nameError = m_name->text().trimmed().isEmpty() ? kRequired : QString();
    showFieldError(m_nameError, nameError);
    ok = ok && nameError.isEmpty();
    const QString weightError =
        checkMessage(checkCategoryWeight(m_weight->text()), QStringLiteral("Ha de ser entre 0 i 100"));
    showFieldError(m_weightError, weightError);
    ok = ok && weightError.isEmpty();
    // The base and point value count only while they are shown.
    const bool points = m_kind == CategoryKind::dailyPoints && !conflictingBlock();
    const QString baseError =
        points ? checkMessage(checkPointsBase(m_base->text()), QStringLiteral("Ha de ser entre 0 i 10"))
               : QString();
    showFieldError(m_baseError, baseError);
    const QString valueError = points
                                   ? checkMessage(checkPointValue(m_pointValue->text()),
                                                  QStringLiteral("Ha de ser més gran que 0 i com a màxim 10"))
                                   : QString();
    showFieldError(m_pointValueError, valueError);
    ok = ok && baseError.isEmpty() && valueError.isEmpty();
    relayout();
    return ok;
}

// Can be started by the button and by Return in four fields, so the first check drops a call that
// comes while another save is waiting.
QCoro::Task<void> CategorySheet::save() {
    if (m_saving)
        co_return;
    if (!checkFields())
        co_return;
    // checkFields() can succeed despite a conflict, because it then skips the points fields; the
    // conflict needs its own test.
    if (conflictingBlock())
        co_return; // its note is on screen
    m_saving = true;
    refresh();
    const AppLocalizations& l10n = AppLocalizations::of(this);
    QPointer<CategorySheet> self(this);

    // Asks the database again before this change of kind, because the count behind
    // kindChangeBlocked() may be the one given at opening or lag behind the latest change.
    if (m_existing && m_existing->kind == CategoryKind::standard && m_kind == CategoryKind::dailyPoints) {
        std::optional<CategoryUsage> usage;
        try {
            auto counting = whileAlive(this, formulaQueries(m_scope).getCategoryUsage(m_existing->id));
            usage = co_await counting;
        } catch (...) {
            m_saving = false;
            refresh();
            showSnackOn(messenger(),
                        l10n.commonErrorDetail(friendlyError(FailureRef(std::current_exception()), l10n)));
            co_return;
        }
        if (!usage)
            co_return;
        if (usage->activities > 0) {
            m_saving = false;
            refresh();
            showSnackOn(messenger(), l10n.formulaKindChangeWarning(usage->activities));
            co_return;
        }
    }

    const QString name = m_name->text().trimmed();
    // Named checks, no temporaries: this runs inside a coroutine.
    const NumberCheck weightCheck = checkCategoryWeight(m_weight->text());
    const NumberCheck baseCheck = checkPointsBase(m_base->text());
    const NumberCheck valueCheck = checkPointValue(m_pointValue->text());
    double weight = weightCheck.value.value_or(0);
    // An untouched field keeps the exact stored number. If 33.3333 were shown as 33.33, renaming
    // the block would otherwise change its weight too. The base and the point value below follow
    // the same rule.
    if (m_existing && !m_weightRetyped)
        weight = m_existing->weight;
    const CategoryKind kind = m_kind;
    // A new normal block is stored with these defaults, whatever was typed in the points fields
    // before they were hidden.
    double base = 5.0;
    double pointValue = 0.5;
    if (kind == CategoryKind::dailyPoints) {
        base = baseCheck.value.value_or(5.0);
        if (m_existing && !m_baseRetyped)
            base = m_existing->pointsBase;
        pointValue = valueCheck.value.value_or(0.5);
        if (m_existing && !m_pointValueRetyped)
            pointValue = m_existing->pointValue;
    }
    // The values are copied into locals so that the transaction's function captures no pointer to
    // the sheet and does not depend on its lifetime.
    const qint64 groupId = m_groupId;
    const qint64 termId = m_termId;
    const std::optional<GradeCategory> existing = m_existing;
    // Returns false when the block is refused and true once it is written. Checking and writing
    // share one transaction, so no other write can slip in between them.
    auto work = [groupId, termId, existing, name, weight, kind, base, pointValue](Db& db) {
        // A second attitude block is refused here too: another device may have added one.
        if (kind == CategoryKind::dailyPoints &&
            existingDailyPoints(GradebookRepository::getCategories(db, groupId, termId),
                                existing ? std::optional<qint64>(existing->id) : std::nullopt))
            return false;
        if (!existing) {
            GradebookRepository::addCategory(db, groupId, termId, name, weight, kind, base, pointValue);
            return true;
        }
        CategoryChanges changes;
        // The comparison is with the block as it was when the sheet opened, not with what the row
        // holds now.
        changes.name = editedValue(name, existing->name);
        changes.weight = editedValue(weight, existing->weight);
        changes.kind = editedValue(kind, existing->kind);
        // For a normal block the two points values are left out of the changes.
        if (kind == CategoryKind::dailyPoints) {
            changes.pointsBase = editedValue(base, existing->pointsBase);
            changes.pointValue = editedValue(pointValue, existing->pointValue);
        }
        GradebookRepository::updateCategory(db, existing->id, changes);
        return true;
    };
    // Has three outcomes: no value when the wait brought no result, false when the transaction
    // refused the block, true when it was written.
    std::optional<bool> written;
    try {
        auto writing = whileAlive(this, m_scope.database().transaction(work));
        written = co_await writing;
    } catch (...) {
        // The sheet may have been destroyed during the wait, so its members are used just while
        // self is still set.
        if (self) {
            m_saving = false;
            refresh();
            showSnackOn(messenger(),
                        l10n.commonErrorDetail(friendlyError(FailureRef(std::current_exception()), l10n)));
        }
        co_return;
    }
    if (!written || !self)
        co_return;
    m_saving = false;
    // A refusal keeps the sheet open with its entries, so that the user can choose another kind.
    if (!*written) {
        refresh(); // the live list brings the other block's note
        co_return;
    }
    // Set before accept(), because showCategorySheet() reads it as soon as the dialog has
    // finished.
    m_saved = true;
    accept();
}

// Gives true after a save and no value in all other cases; it does not return false.
QCoro::Task<std::optional<bool>> showCategorySheet(QWidget* context, AppScope& scope,
                                                   QList<GradeCategory> blocks, qint64 groupId, qint64 termId,
                                                   std::optional<GradeCategory> existing, int activityCount) {
    // A QPointer, because the sheet can be destroyed along with its surroundings while the dialog
    // is open; it is then null after the wait.
    QPointer<CategorySheet> sheet = new CategorySheet(context, scope, std::move(blocks), groupId, termId,
                                                      std::move(existing), activityCount);
    const int result = co_await openDialog(sheet);
    if (!sheet)
        co_return std::nullopt;
    // Being accepted is not enough: saved() confirms that the write went through. It has to be
    // read before the sheet is handed over for deletion.
    const bool saved = result == QDialog::Accepted && sheet->saved();
    sheet->deleteLater();
    if (!saved)
        co_return std::nullopt;
    co_return true;
}

} // namespace brevalo
