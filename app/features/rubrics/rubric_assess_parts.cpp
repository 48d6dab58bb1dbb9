/*
 * Draws the parts of the view in which one student is assessed with a rubric, and turns clicks and
 * keys into signals; nothing here saves a grade. Data comes in through setters such as setData and
 * setChoice, and a click goes out as levelTapped, statusToggled or a request, so the owner has to
 * set the outcome back for it to show. A criterion card holds a number badge and a grid that
 * places its level buttons by hand from its own width. The header cuts its texts to the space left
 * beside the result.
 */
#include "features/rubrics/rubric_assess_parts.h"

#include "base/format.h"
#include "base/text.h"
#include "domain/rubric_rules.h"
#include "features/rubrics/rubrics_widgets.h"
#include "l10n/app_localizations.h"
#include "ui/desktop_conventions.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/score_badge.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbol_label.h"
#include "ui/widgets/symbols.h"
#include "ui/widgets/weight_choice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace brevalo {

namespace {

// The space between level buttons, across and down. heightForWidth and place must use the same
// one, or the last row would be cut off or leave a gap.
constexpr int kAssessGap = 8;
constexpr int kButtonMinHeight = 64;
// Shared by the painted box, the hover layer and the brevaloFocusRadius property, so that the
// three keep the same corner.
constexpr double kButtonRadius = 12;

QFont boldOf(QFont font, bool bold) {
    font.setBold(bold);
    return font;
}

// The text laid out on at most two lines of `width`, the second one cut with an ellipsis.
QStringList twoLines(const QString& text, const QFont& font, int width) {
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    // Breaks inside a word too when it is wider than the button; with word breaks alone it would
    // run past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A line has no length until its width is set, so this comes before textLength is read.
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // The last line gets all the remaining text rather than what fits, so that elidedText
            // can tell there is more and add the ellipsis. Line breaks in the rest become spaces.
            // In a fixed-width font with room for ten letters, "Uses several sources" becomes
            // "Uses" and "several s…".
            lines << QFontMetrics(font).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight,
                                                   width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// The criterion's number in a circle, or a check on the highlight colour once a level is chosen.
class NumberBadge : public QWidget {
public:
    NumberBadge(int number, QWidget* parent) : QWidget(parent), m_number(number) { setFixedSize(28, 28); }
    void setChecked(bool checked) {
        m_checked = checked;
        // Once checked the number is no longer drawn, so the spoken name changes with the picture.
        setAccessibleName(checked ? QStringLiteral("Avaluat") : QString::number(m_number));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorScheme& s = currentTheme().scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_checked ? s.primary : s.surfaceContainerHighest);
        p.drawEllipse(QRectF(rect()));
        if (m_checked) {
            paintSymbol(&p, QStringLiteral("check"), QRectF(rect()).adjusted(5, 5, -5, -5), s.onPrimary);
            return;
        }
        p.setPen(s.onSurfaceVariant);
        p.setFont(currentTheme().text.labelLarge);
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

private:
    int m_number;
    bool m_checked = false;
};

// A small rounded label ("Exempt") on the secondary container.
class CompactChip : public QLabel {
public:
    CompactChip(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setFont(currentTheme().text.labelLarge);
        setContentsMargins(12, 4, 12, 4);
        setAlignment(Qt::AlignCenter);
        setThemeTextColor(this, &ColorScheme::onSecondaryContainer);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(currentTheme().scheme.secondaryContainer);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        // Two painters cannot be active on one widget, so this one ends before QLabel opens its
        // own to draw the text over the background.
        p.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

// ---- level button ---------------------------------------------------------------------------------

RubricLevelButton::RubricLevelButton(const RubricLevel& level, qint64 criterionId, QWidget* parent)
    : QPushButton(parent), m_level(level) {
    setObjectName(QStringLiteral("level-%1-%2").arg(criterionId).arg(level.id));
    // A click flips the checked state by itself before clicked goes out, whatever the owner then
    // decides; setSelected brings the button back to the actual choice.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(formatNumber(level.score) + QStringLiteral(", ") + level.name);
    setToolTip(level.name);
    setProperty("brevaloFocusRadius", kButtonRadius);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RubricLevelButton::setSelected(bool selected) {
    if (isChecked() != selected)
        setChecked(selected);
}

QSize RubricLevelButton::sizeHint() const {
    const TextStyles& t = currentTheme().text;
    // Room for two name lines is kept even for a short name, so the height does not depend on the
    // level. Fonts of 20 and 16 px give 8 + 20 + 2 + 32 + 8 = 70; with 16 and 12 the sum is 58 and
    // the minimum of 64 applies.
    const int height =
        8 + QFontMetrics(t.titleSmall).height() + 2 + 2 * QFontMetrics(t.bodySmall).lineSpacing() + 8;
    return QSize(120, std::max(kButtonMinHeight, height));
}

QSize RubricLevelButton::minimumSizeHint() const {
    return QSize(48, sizeHint().height());
}

void RubricLevelButton::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    const ColorScheme& s = theme.scheme;
    const bool selected = isChecked();
    const QColor c = rubricScoreColor(theme.brightness, m_level.score);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    // A pen is centred on the path it draws, so the box moves in by half its width; a 2 px border
    // then stays inside the widget instead of being clipped.
    const double border = selected ? 2 : 1;
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setBrush(selected ? withAlpha(c, 0.16) : s.surface);
    p.setPen(QPen(selected ? c : s.outlineVariant, border));
    p.drawRoundedRect(box, kButtonRadius, kButtonRadius);
    if (isEnabled() && (underMouse() || isDown()))
        paintHoverLayer(p, box, kButtonRadius);

    const QFont scoreFont = boldOf(theme.text.titleSmall, true);
    // The name turns bold when selected and is measured in that same font below, because bold
    // letters are wider and may wrap sooner.
    const QFont nameFont = boldOf(theme.text.bodySmall, selected);
    const QFontMetrics scoreMetrics(scoreFont);
    const QFontMetrics nameMetrics(nameFont);
    const QString score = formatNumber(m_level.score);
    const int iconSize = scoreMetrics.height();
    // When selected, icon, gap and number are centred as one. On a 120 px button, with a 20 px
    // icon and a number 8 px wide, the sum is 32, so the icon starts at x = 44 and the number at
    // 68.
    const int scoreWidth = scoreMetrics.horizontalAdvance(score) + (selected ? iconSize + 4 : 0);
    const QStringList name = twoLines(m_level.name, nameFont, width() - 16);
    const int contentHeight = scoreMetrics.height() + 2 + int(name.size()) * nameMetrics.lineSpacing();
    // The score line and the name lines are centred as one block: in 64 px, a 20 px score, the 2
    // px gap and one 16 px line take 38, so drawing starts at y = 13.
    int y = (height() - contentHeight) / 2;
    int x = (width() - scoreWidth) / 2;
    if (selected) {
        paintSymbol(&p, QStringLiteral("check_circle"), QRectF(x, y, iconSize, iconSize), c);
        x += iconSize + 4;
    }
    p.setFont(scoreFont);
    p.setPen(selected ? c : s.onSurface);
    p.drawText(QRect(x, y, scoreWidth, scoreMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, score);
    y += scoreMetrics.height() + 2;
    p.setFont(nameFont);
    p.setPen(s.onSurface);
    for (const QString& line : name) {
        p.drawText(QRect(8, y, width() - 16, nameMetrics.lineSpacing()), Qt::AlignCenter, line);
        y += nameMetrics.lineSpacing();
    }
}

void RubricLevelButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Arrow keys are handed out as a signal instead of going to QPushButton, which would move
        // the focus by its own rule.
        Q_EMIT arrowPressed(event->key());
        return;
    // The keypad's Enter carries KeypadModifier, which is masked out below so that it counts as a
    // plain key. An ignored event travels on to the parent widget.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only a plain Return chooses (or unchooses) a level; with a modifier it is the page's key.
        if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            event->ignore();
            return;
        }
        // Holding the key down would otherwise choose and unchoose the level over and over; the
        // repeats are swallowed, not passed on.
        if (!event->isAutoRepeat())
            click();
        return;
    default:
        QPushButton::keyPressEvent(event);
    }
}

void RubricLevelButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

// ---- level grid -----------------------------------------------------------------------------------

RubricLevelGrid::RubricLevelGrid(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask for heightForWidth, and the rows added when the
    // grid gets narrow would have no room.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RubricLevelGrid::addButton(RubricLevelButton* button) {
    button->setParent(this);
    m_buttons << button;
    updateGeometry();
    place();
}

int RubricLevelGrid::columnsFor(int width) const {
    // At least one column, whatever levelGridColumns returns, as heightForWidth and place divide
    // by it.
    return std::max(1, levelGridColumns(int(m_buttons.size()), width));
}

int RubricLevelGrid::columns() const {
    return columnsFor(width());
}

int RubricLevelGrid::heightForWidth(int width) const {
    if (m_buttons.isEmpty())
        return 0;
    const int cols = columnsFor(width);
    // Rounds up so that a partly filled row counts: 5 buttons in 2 columns give (5 + 2 - 1) / 2 =
    // 3 rows, and 64 px rows then need 3 * 64 + 2 * 8 = 208. The first button can stand for the
    // rest because the hinted height depends only on the theme's fonts.
    const int rows = int((m_buttons.size() + cols - 1) / cols);
    const int rowHeight = m_buttons.first()->sizeHint().height();
    return rows * rowHeight + (rows - 1) * kAssessGap;
}

QSize RubricLevelGrid::sizeHint() const {
    const int width = 600;
    return QSize(width, heightForWidth(width));
}

QSize RubricLevelGrid::minimumSizeHint() const {
    return QSize(120, heightForWidth(120));
}

void RubricLevelGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void RubricLevelGrid::place() {
    if (m_buttons.isEmpty())
        return;
    const int w = width();
    const int cols = columnsFor(w);
    // The gaps are taken off before dividing: 3 columns in 402 px give (402 - 16) / 3 = 128, and
    // the 2 px left over stay at the right. The lower bound keeps the width positive in a very
    // narrow grid.
    const int buttonWidth = std::max(1, (w - (cols - 1) * kAssessGap) / cols);
    const int rowHeight = m_buttons.first()->sizeHint().height();
    for (int i = 0; i < m_buttons.size(); ++i) {
        const int row = i / cols;
        const int col = i % cols;
        m_buttons[i]->setGeometry(col * (buttonWidth + kAssessGap), row * (rowHeight + kAssessGap),
                                  buttonWidth, rowHeight);
        // A child added to a parent that is already visible stays hidden until it is shown.
        m_buttons[i]->show();
    }
}

// ---- criterion card -------------------------------------------------------------------------------

RubricCriterionCard::RubricCriterionCard(int number, const RubricCriterion& criterion,
                                         const QList<RubricLevel>& levels, QWidget* parent)
    : Card(parent), m_criterion(criterion), m_number(number) {
    setObjectName(QStringLiteral("criterion-card-%1").arg(criterion.id));
    QVBoxLayout* layout = contentLayout();
    layout->setSpacing(12);
    auto* top = new QHBoxLayout();
    top->setSpacing(12);
    m_badge = new NumberBadge(number, this);
    // Nothing is chosen yet, but the call is needed because it gives the badge its accessible
    // name.
    static_cast<NumberBadge*>(m_badge)->setChecked(false);
    top->addWidget(m_badge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(textLabel(criterion.name, {.style = &TextStyles::titleMedium}, this,
                               QStringLiteral("criterion-name-%1").arg(criterion.id)));
    if (!criterion.description.trimmed().isEmpty())
        texts->addWidget(textLabel(criterion.description,
                                   {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant},
                                   this));
    m_weight = textLabel({}, {.style = &TextStyles::bodySmall, .color = &ColorScheme::primary}, this,
                         QStringLiteral("criterion-weight-%1").arg(criterion.id));
    m_weight->hide();
    texts->addWidget(m_weight);
    top->addLayout(texts, 1);
    layout->addLayout(top);

    m_grid = new RubricLevelGrid(this);
    for (const RubricLevel& level : levels) {
        auto* button = new RubricLevelButton(level, criterion.id, m_grid);
        // Listens to clicked, which setChecked does not raise, so showing a stored choice is not
        // taken for a tap. m_chosen and the badge stay as they are until setChoice is called.
        connect(button, &QPushButton::clicked, this, [this, level] { Q_EMIT levelTapped(level); });
        m_grid->addButton(button);
    }
    layout->addWidget(m_grid);
}

void RubricCriterionCard::setChoice(std::optional<qint64> levelId) {
    m_chosen = levelId;
    static_cast<NumberBadge*>(m_badge)->setChecked(levelId.has_value());
    // Goes through every button, not just the new one, so the earlier level is unchecked and a
    // button that a click flipped is put right. Without a levelId all of them are cleared.
    for (RubricLevelButton* button : m_grid->buttons())
        button->setSelected(levelId && button->level().id == *levelId);
}

void RubricCriterionCard::setEnabledLevels(bool enabled) {
    for (RubricLevelButton* button : m_grid->buttons())
        button->setEnabled(enabled);
}

void RubricCriterionCard::setWeightLine(std::optional<QString> line) {
    m_weight->setText(line.value_or(QString()));
    m_weight->setVisible(line.has_value());
}

QString RubricCriterionCard::weightLine() const {
    // isHidden tells whether the label itself was hidden, so the answer also holds while the card
    // is not on screen; isVisible would then be false.
    return m_weight->isHidden() ? QString() : m_weight->text();
}

// ---- header ---------------------------------------------------------------------------------------

RubricAssessHeader::RubricAssessHeader(const Student& student, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("assess-header"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_avatar = new StudentAvatar(student.id, student.firstName, student.lastName, 22, this);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    m_name = textLabel({}, {.style = &TextStyles::titleMedium, .wrap = false, .bold = true}, this,
                       QStringLiteral("assess-student"));
    m_activity = textLabel(
        {}, {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant, .wrap = false}, this,
        QStringLiteral("assess-activity"));
    // A label that does not wrap asks for its whole text as its least width; a set minimum of 40
    // lets the row shrink below that.
    m_name->setMinimumWidth(40);
    m_activity->setMinimumWidth(40);
    names->addWidget(m_name);
    names->addWidget(m_activity);
    row->addLayout(names, 1);

    m_result = new QWidget(this);
    auto* result = new QVBoxLayout(m_result);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(4);
    m_badge = new ScoreBadge(std::nullopt, GradeScale::catalan, false, true, true, m_result);
    m_badge->setObjectName(QStringLiteral("assess-score"));
    m_exempt = new CompactChip(QStringLiteral("Exempt"), m_result);
    m_exempt->setObjectName(QStringLiteral("assess-exempt"));
    m_count = textLabel({},
                        {.style = &TextStyles::bodySmall,
                         .color = &ColorScheme::onSurfaceVariant,
                         .wrap = false,
                         .alignment = Qt::AlignRight},
                        m_result, QStringLiteral("assess-count"));
    result->addWidget(m_badge, 0, Qt::AlignRight);
    result->addWidget(m_exempt, 0, Qt::AlignRight);
    result->addWidget(m_count, 0, Qt::AlignRight);
    row->addWidget(m_result, 0, Qt::AlignVCenter);
}

void RubricAssessHeader::setData(const Student& student, const QString& activityName,
                                 std::optional<double> score, GradeScale scale, GradeStatus status,
                                 int assessed, int total) {
    m_fullName = fullName(student);
    m_activityName = activityName;
    const bool exempt = status == GradeStatus::exempt;
    // An exempt student gets the chip in place of the badge. The badge's score is set all the
    // same, but scoreText gives nothing while the badge is hidden.
    m_badge->setVisible(!exempt);
    m_exempt->setVisible(exempt);
    m_badge->setScore(score, ScoreBadge::levelCodeFor(score, scale, true));
    m_count->setText(status == GradeStatus::notSubmitted
                         ? QStringLiteral("No presentat")
                         : AppLocalizations::of().rubricsAssessedCount(assessed, total));
    m_name->setToolTip(m_fullName);
    m_activity->setToolTip(m_activityName);
    // A new score or chip can change the width of m_result without any resize of the header, so
    // the texts are cut afresh here; the null event skips the base class.
    resizeEvent(nullptr);
}

QString RubricAssessHeader::scoreText() const {
    return m_badge->isHidden() ? QString() : m_badge->text();
}

QString RubricAssessHeader::countText() const {
    return m_count->text();
}

bool RubricAssessHeader::showsExempt() const {
    return !m_exempt->isHidden();
}

void RubricAssessHeader::resizeEvent(QResizeEvent* event) {
    if (event)
        QWidget::resizeEvent(event);
    // The result may take 45 % of the header, so 180 px of 400, and this cap does not go under 60.
    m_result->setMaximumWidth(std::max(60, int(width() * 0.45)));
    // The 24 are the two 12 px gaps of the row. At 400 px, with an avatar of 44 and a result of
    // 80, the texts get 252.
    const int textWidth = std::max(40, width() - m_avatar->width() - m_result->sizeHint().width() - 24);
    // Cut from the stored full name and not from the label's text, so that a wider header brings
    // the missing letters back.
    m_name->setText(m_name->fontMetrics().elidedText(m_fullName, Qt::ElideRight, textWidth));
    m_activity->setText(m_activity->fontMetrics().elidedText(m_activityName, Qt::ElideRight, textWidth));
}

// ---- blocked card ---------------------------------------------------------------------------------

RubricBlockedInfo::RubricBlockedInfo(QWidget* parent) : Card(parent) {
    setObjectName(QStringLiteral("assess-blocked"));
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    row->addWidget(symbolLabel(QStringLiteral("block"), &ColorScheme::error, 24, this), 0, Qt::AlignTop);
    m_text = textLabel({}, {.style = &TextStyles::bodyMedium}, this, QStringLiteral("assess-blocked-text"));
    row->addWidget(m_text, 1);
    contentLayout()->addLayout(row);
}

void RubricBlockedInfo::setStatus(GradeStatus status) {
    // Any status but exempt gets the text for not submitted, so the card suits those two statuses
    // only.
    m_text->setText(
        status == GradeStatus::exempt
            ? QStringLiteral("Té la marca d'exempt: aquesta activitat no li compta a la nota. Treu "
                             "la marca per avaluar amb la rúbrica.")
            : QStringLiteral("Té la marca de no presentat: aquesta activitat li compta com un 0. "
                             "Treu la marca per avaluar amb la rúbrica."));
}

QString RubricBlockedInfo::text() const {
    return m_text->text();
}

// ---- bottom bar -----------------------------------------------------------------------------------

RubricAssessBottomBar::RubricAssessBottomBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("assess-bottom-bar"));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 8, 0, 12);
    rows->setSpacing(4);
    auto* marks = new QHBoxLayout();
    marks->setSpacing(8);
    auto* statuses = new QWidget(this);
    choiceGroup(statuses);
    auto* statusRow = new QHBoxLayout(statuses);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(8);
    m_notSubmitted = new MarkedChoiceChip(QStringLiteral("No presentat"), false, statuses);
    m_notSubmitted->setObjectName(QStringLiteral("assess-not-submitted"));
    // Auto-exclusive siblings do not let the checked one be clicked off, but here both marks may
    // be off.
    m_notSubmitted->setAutoExclusive(false);
    m_exempt = new MarkedChoiceChip(QStringLiteral("Exempt"), false, statuses);
    m_exempt->setObjectName(QStringLiteral("assess-exempt-chip"));
    m_exempt->setAutoExclusive(false);
    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("assess-clear"));
    m_clear->setToolTip(QStringLiteral("Esborra l'avaluació"));
    m_clear->setAccessibleName(QStringLiteral("Esborra l'avaluació"));
    m_clear->setAutoRaise(true);
    m_clear->setFixedSize(48, 48);
    m_clear->setIconSize(QSize(24, 24));
    m_clear->setCursor(Qt::PointingHandCursor);
    // The icon is a picture in one fixed colour and has to be made again for each theme.
    followTheme(m_clear, [](QWidget* w) {
        static_cast<QToolButton*>(w)->setIcon(
            symbolIcon(QStringLiteral("delete_sweep"), &ColorScheme::onSurfaceVariant, 24));
    });
    statusRow->addWidget(m_notSubmitted);
    statusRow->addWidget(m_exempt);
    marks->addWidget(statuses);
    marks->addStretch(1);
    marks->addWidget(m_clear);
    rows->addLayout(marks);

    auto* steps = new QHBoxLayout();
    steps->setSpacing(12);
    m_previous = pushButton(QStringLiteral("‹ Anterior"), {.kind = ButtonKind::outlined}, this,
                            QStringLiteral("assess-previous"));
    m_previous->setToolTip(QStringLiteral("Alumne anterior"));
    m_next = pushButton(QStringLiteral("Següent ›"), {.kind = ButtonKind::filled}, this,
                        QStringLiteral("assess-next"));
    m_next->setToolTip(QStringLiteral("Alumne següent"));
    m_position = textLabel({},
                           {.style = &TextStyles::labelLarge,
                            .color = &ColorScheme::onSurfaceVariant,
                            .wrap = false,
                            .alignment = Qt::AlignCenter},
                           this, QStringLiteral("assess-position"));
    m_position->setMinimumWidth(64);
    steps->addWidget(m_previous, 1);
    steps->addWidget(m_position);
    steps->addWidget(m_next, 1);
    rows->addLayout(steps);

    // The chips report which mark was pressed and not whether it is now on; the owner decides, and
    // setData shows the outcome.
    connect(m_notSubmitted, &MarkedChoiceChip::selectedPressed, this,
            [this] { Q_EMIT statusToggled(GradeStatus::notSubmitted); });
    connect(m_exempt, &MarkedChoiceChip::selectedPressed, this,
            [this] { Q_EMIT statusToggled(GradeStatus::exempt); });
    connect(m_clear, &QToolButton::clicked, this, &RubricAssessBottomBar::clearRequested);
    connect(m_previous, &QPushButton::clicked, this, &RubricAssessBottomBar::previousRequested);
    connect(m_next, &QPushButton::clicked, this, &RubricAssessBottomBar::nextRequested);
}

void RubricAssessBottomBar::setData(GradeStatus status, bool hasChoices, int position, int total,
                                    bool hasPrevious, bool hasNext) {
    m_notSubmitted->setSelected(status == GradeStatus::notSubmitted);
    m_exempt->setSelected(status == GradeStatus::exempt);
    m_clear->setEnabled(hasChoices);
    m_previous->setEnabled(hasPrevious);
    m_next->setEnabled(hasNext);
    // Positions count from 1; anything lower means there is none, and the text is left empty.
    m_position->setText(
        position < 1 ? QString() : AppLocalizations::of().gradebookQuickPosition(position, deNumber(total)));
}

QString RubricAssessBottomBar::positionText() const {
    return m_position->text();
}

} // namespace brevalo
