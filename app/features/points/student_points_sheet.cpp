/*
 * Lets the user give a student points, either by pressing a stored reason or by filling in a
 * custom one, and returns the choice without writing it. The sheet holds two stacked pages, the
 * reason buttons and the form, and showCustom switches between them. Both ways set m_choice and
 * then accept, and showStudentPointsSheet copies the choice out once the sheet has closed.
 * ReasonButtonGrid places the buttons itself and derives its height from its width, so that the
 * surrounding layout can reserve the right space.
 */
#include "features/points/student_points_sheet.h"

#include "base/format.h"
#include "base/text.h"
#include "features/points/points_text_field.h"
#include "features/points/points_widgets.h"
#include "features/students/students_tab_views.h"
#include "l10n/app_localizations.h"
#include "ui/desktop_conventions.h"
#include "ui/form_keys.h"
#include "ui/open_dialog.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/score_badge.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/sheet_scroll.h"
#include "ui/widgets/text_field.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// Gap between the grid's cells in both directions. heightForWidth and resizeEvent must use the
// same value, or the last row would not fit the height asked for.
constexpr int kSpacing = 8;

} // namespace

// ---- ReasonButton ------------------------------------------------------------------------------------

ReasonButton::ReasonButton(const PointReason& reason, QWidget* parent)
    : QAbstractButton(parent), m_reason(reason) {
    setObjectName(QStringLiteral("points-sheet-reason-%1").arg(reason.id));
    setText(reason.label);
    // The button paints its own content, so the accessible name adds the emoji and the value that
    // the plain text lacks.
    setAccessibleName(reasonText(reason.emoji, reason.label) + QStringLiteral(", ") +
                      formatPoints(reason.value));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The height equals the grid's rowHeight, and the grid sets the real geometry, so a change to one
// needs the other.
QSize ReasonButton::sizeHint() const {
    return QSize(160, 64);
}

// Takes space from both ends of the inner box: the emoji from the left, the value from the right,
// and the label gets what remains. The value is therefore not shortened; a long label is.
void ReasonButton::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    const QColor color = pointsColorOf(m_reason.value);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the centre of a 1-pixel pen in the middle of a pixel, which keeps
    // the outline sharp and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(hasFocus() ? color : withAlpha(color, 0.6), hasFocus() ? 2 : 1));
    p.setBrush(withAlpha(color, underMouse() || isDown() ? 0.18 : 0.10));
    p.drawRoundedRect(box, 14, 14);

    QRect inner = rect().adjusted(12, 6, -12, -6);
    const QString emoji = m_reason.emoji.trimmed();
    if (!emoji.isEmpty()) {
        QFont f = font();
        f.setPixelSize(20);
        p.setFont(f);
        p.setPen(theme.scheme.onSurface);
        // The 2 extra pixels leave room for glyphs that reach slightly past their advance width.
        const int w = QFontMetrics(f).horizontalAdvance(emoji) + 2;
        p.drawText(QRect(inner.left(), inner.top(), w, inner.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   emoji);
        inner.setLeft(inner.left() + w + 8);
    }
    QFont valueFont = theme.text.labelLarge;
    valueFont.setWeight(QFont::Bold);
    const QString value = formatPoints(m_reason.value);
    const int valueWidth = QFontMetrics(valueFont).horizontalAdvance(value) + 2;
    p.setFont(valueFont);
    p.setPen(color);
    p.drawText(QRect(inner.right() - valueWidth, inner.top(), valueWidth, inner.height()),
               Qt::AlignVCenter | Qt::AlignRight, value);
    inner.setRight(inner.right() - valueWidth - 8);

    // The label on at most two lines, the second one cut with an ellipsis.
    const QFont labelFont = theme.text.bodyMedium;
    p.setFont(labelFont);
    p.setPen(theme.scheme.onSurface);
    const QFontMetrics metrics(labelFont);
    QString first = m_reason.label;
    QString second;
    // Shortens the text until it fits, keeping at least one character, then steps back to the last
    // space. If 12 characters of "Ajuda a recollir" fit, the cut "Ajuda a reco" goes back to the
    // space at 7, giving "Ajuda a" and "recollir". Without a space the word itself is split.
    if (metrics.horizontalAdvance(first) > inner.width()) {
        int cut = int(first.size());
        while (cut > 1 && metrics.horizontalAdvance(first.left(cut)) > inner.width())
            --cut;
        const int space = int(first.left(cut).lastIndexOf(QLatin1Char(' ')));
        if (space > 0)
            cut = space;
        second = first.mid(cut).trimmed();
        first = first.left(cut);
        second = metrics.elidedText(second, Qt::ElideRight, inner.width());
    }
    const int lineHeight = metrics.lineSpacing();
    const int lines = second.isEmpty() ? 1 : 2;
    // Centres the block of lines. In a 64-pixel button the inner box is 52 high, so two lines of
    // 20 leave 12 and start 6 below its top.
    int y = inner.top() + (inner.height() - lines * lineHeight) / 2;
    p.drawText(QRect(inner.left(), y, inner.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, first);
    if (!second.isEmpty())
        p.drawText(QRect(inner.left(), y + lineHeight, inner.width(), lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, second);
}

// ---- ReasonButtonGrid --------------------------------------------------------------------------------

ReasonButtonGrid::ReasonButtonGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("points-sheet-reasons"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag, layouts would not call heightForWidth and would use the height of
    // sizeHint, which holds for a width of 400.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Asks the parent layout to measure the grid again, but does not place the button: positions are
// set in resizeEvent, so buttons should be added before the grid gets its size.
void ReasonButtonGrid::addButton(QWidget* button) {
    button->setParent(this);
    m_buttons.append(button);
    updateGeometry();
}

int ReasonButtonGrid::rowHeight() const {
    return 64;
}

// Rounds the number of rows up: 5 buttons in 2 columns give (5 + 1) / 2 = 3 rows, and 3 * 64 + 2 *
// 8 = 208 pixels. The test for 0 rows keeps an empty grid from getting a negative height.
// columnsFor must return at least 1, as it is the divisor.
int ReasonButtonGrid::heightForWidth(int width) const {
    const int columns = columnsFor(width);
    const int rows = (int(m_buttons.size()) + columns - 1) / columns;
    return rows == 0 ? 0 : rows * rowHeight() + (rows - 1) * kSpacing;
}

QSize ReasonButtonGrid::sizeHint() const {
    return QSize(400, heightForWidth(400));
}

// Fills the grid row by row with cells of equal width. At 400 pixels and 2 columns a cell is (400
// - 8) / 2 = 196 wide, and button 3 lands in row 1, column 1, at x = 204 and y = 72. Pixels left
// over by the division stay empty at the right edge.
void ReasonButtonGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int count = columns();
    const int cell = (width() - (count - 1) * kSpacing) / count;
    for (int i = 0; i < m_buttons.size(); ++i) {
        const int row = i / count;
        const int column = i % count;
        m_buttons[i]->setGeometry(column * (cell + kSpacing), row * (rowHeight() + kSpacing), cell,
                                  rowHeight());
    }
}

// ---- the sheet -----------------------------------------------------------------------------------------

StudentPointsSheet::StudentPointsSheet(AppScope& scope, const QList<PointReason>& reasons,
                                       const Student& student, long long total, QWidget* context)
    : BottomSheet(context, Options{}) {
    setObjectName(QStringLiteral("student-points-sheet"));
    setWindowTitle(fullName(student));
    const AppLocalizations& l10n = AppLocalizations::of(this);

    QScrollArea* scroll = seeThroughScrollArea(panel());
    // Has no parent yet; the scroll area takes ownership in setWidget below.
    auto* content = new QWidget();
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(12);

    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    header->addWidget(liveStudentAvatar(scope, student, 24, content));
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    QLabel* name = textLabel(fullName(student), {.style = &TextStyles::titleMedium}, content,
                             QStringLiteral("points-sheet-name"));
    // Limits a long name to the height of two lines, with 2 pixels to spare, so the header cannot
    // push the buttons far down.
    name->setMaximumHeight(2 * QFontMetrics(currentTheme().text.titleMedium).lineSpacing() + 2);
    names->addWidget(name);
    names->addWidget(textLabel(QStringLiteral("Total del trimestre"),
                               {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant},
                               content));
    header->addLayout(names, 1);
    auto* badge = new PointsBadge(total, true, content);
    badge->setObjectName(QStringLiteral("points-sheet-total"));
    header->addWidget(badge, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addSpacing(4);

    // The order of adding matters: showCustom expects the buttons at index 0 and the form at index
    // 1.
    m_pages = new QStackedWidget(content);
    // Buttons page.
    auto* buttons = new QWidget(m_pages);
    auto* buttonsColumn = new QVBoxLayout(buttons);
    buttonsColumn->setContentsMargins(0, 0, 0, 0);
    buttonsColumn->setSpacing(12);
    // With no active reason there is no grid, only a notice. The custom form stays reachable
    // through the button below.
    if (reasons.isEmpty()) {
        buttonsColumn->addWidget(
            textLabel(QStringLiteral("No hi ha cap motiu actiu"),
                      {.color = &ColorScheme::onSurfaceVariant, .alignment = Qt::AlignCenter}, buttons,
                      QStringLiteral("points-sheet-no-reasons")));
    } else {
        m_grid = new ReasonButtonGrid(buttons);
        arrowGroup(m_grid, ArrowKeys::grid);
        for (const PointReason& reason : reasons) {
            auto* button = new ReasonButton(reason, m_grid);
            // The reason is captured by value, because the list is only borrowed for the
            // constructor while the click comes later.
            connect(button, &QAbstractButton::clicked, this, [this, reason] {
                m_choice = PointChoice::fromReason(reason);
                accept();
            });
            m_grid->addButton(button);
        }
        buttonsColumn->addWidget(m_grid);
    }
    QPushButton* other = pushButton(QStringLiteral("Un altre motiu…"),
                                    {.kind = ButtonKind::outlined, .symbol = QStringLiteral("edit_note")},
                                    buttons, QStringLiteral("points-sheet-other"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one of them. Here Enter in the text field goes through submitted.
    other->setAutoDefault(false);
    m_other = other;
    buttonsColumn->addWidget(other);
    buttonsColumn->addStretch(1);
    m_pages->addWidget(buttons);

    // Custom form.
    auto* form = new QWidget(m_pages);
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(8);
    formColumn->addWidget(
        textLabel(QStringLiteral("Un altre motiu"), {.style = &TextStyles::titleMedium}, form));
    m_label =
        new PointsTextField(QStringLiteral("Motiu"), QStringLiteral("p. ex. Ha ajudat a endreçar l'aula"),
                            kReasonLabelMaxLength, true, QStringLiteral("points-sheet-label"), form);
    formColumn->addWidget(m_label);
    formColumn->addWidget(textLabel(QStringLiteral("Punts"), {.style = &TextStyles::labelLarge}, form));
    m_selector = new PointValueSelector(m_value, form);
    formColumn->addWidget(m_selector);
    formColumn->addSpacing(8);
    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    QPushButton* back = pushButton(QStringLiteral("Enrere"), {.kind = ButtonKind::text}, form,
                                   QStringLiteral("points-sheet-back"));
    back->setAutoDefault(false);
    // Created without text: refreshCustom writes the caption with the current value, first through
    // the showCustom call that ends the constructor.
    m_give = pushButton(QString(), {}, form, QStringLiteral("points-sheet-give"));
    m_give->setAutoDefault(false);
    m_give->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    actions->addWidget(back);
    actions->addWidget(m_give, 1);
    formColumn->addLayout(actions);
    formColumn->addStretch(1);
    m_pages->addWidget(form);
    column->addWidget(m_pages);
    scroll->setWidget(content);
    contentLayout()->addWidget(scroll);

    connect(other, &QPushButton::clicked, this, [this] { showCustom(true); });
    connect(back, &QPushButton::clicked, this, [this] { showCustom(false); });
    // Each edit of the text or the value runs refreshCustom, so the error, the caption and the
    // enabled state follow the form.
    connect(m_label, &PointsTextField::textChanged, this, [this] { refreshCustom(); });
    connect(m_label, &PointsTextField::submitted, this, &StudentPointsSheet::submitCustom);
    connect(m_selector, &PointValueSelector::valueChosen, this, [this](int value) {
        m_value = value;
        refreshCustom();
    });
    connect(m_give, &QPushButton::clicked, this, &StudentPointsSheet::submitCustom);
    Q_UNUSED(l10n);
    setFormSave(form, m_give);
    // The first reason (or "Un altre motiu…") has the focus when the sheet opens.
    QWidget* first = other;
    // The grid's children are the reason buttons in the order they were added, so the search finds
    // the first reason.
    if (m_grid != nullptr)
        if (auto* reason = m_grid->findChild<QAbstractButton*>())
            first = reason;
    setProperty("brevaloInitialFocus", QVariant::fromValue<QObject*>(first));
    // Must come after the pages, fields and buttons exist, as it sizes the stack and refreshes the
    // form.
    showCustom(false);
}

void StudentPointsSheet::showCustom(bool shown) {
    m_customShown = shown;
    // A stacked layout takes the largest of its pages as its size hint but skips the height of
    // those with an Ignored vertical policy. The policies are thus set again on each switch, or
    // the sheet would keep the height of the taller page.
    m_pages->setCurrentIndex(shown ? 1 : 0);
    // The stack is as tall as the page it shows.
    for (int i = 0; i < m_pages->count(); ++i)
        m_pages->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == m_pages->currentIndex()
                                                                      ? QSizePolicy::Preferred
                                                                      : QSizePolicy::Ignored);
    m_pages->adjustSize();
    refreshCustom();
    // Comes after the stack and the form are up to date, so the sheet is laid out for the page now
    // shown.
    relayout();
    // The focus goes where the page's work starts: the reason's field, or back on the button
    // that opened the form.
    QPointer<QWidget> next = shown ? static_cast<QWidget*>(m_label->edit()) : m_other.data();
    // The call from the constructor passes false while the sheet is still hidden, so it requests
    // no focus and leaves the initial one alone. Later calls wait for the event loop, when the new
    // page is in place.
    if (shown || isVisible())
        QTimer::singleShot(0, this, [next] {
            if (next)
                next->setFocus();
        });
}

bool StudentPointsSheet::customValid() const {
    return !validateReasonLabel(m_label->text()) && isValidPointValue(m_value);
}

// While typing, only a label that is too long shows a message. An empty one just disables the
// button, so the form does not open with an error.
void StudentPointsSheet::refreshCustom() {
    const AppLocalizations& l10n = AppLocalizations::of(this);
    const std::optional<ReasonLabelError> error = validateReasonLabel(m_label->text());
    m_label->setError(error == ReasonLabelError::tooLong
                          ? std::optional<QString>(QStringLiteral("Com a màxim, 40 caràcters"))
                          : std::nullopt);
    m_give->setText(l10n.pointsGive(formatPoints(m_value)));
    m_give->setEnabled(customValid());
}

// Enter in the field arrives here even while the give button is disabled, so validity is checked
// again.
void StudentPointsSheet::submitCustom() {
    if (!customValid())
        return;
    m_choice = PointChoice{m_label->text().trimmed(), m_value, std::nullopt};
    accept();
}

QCoro::Task<std::optional<PointChoice>> showStudentPointsSheet(QWidget* context, AppScope& scope,
                                                               QList<PointReason> reasons, Student student,
                                                               long long total) {
    // The sheet may be destroyed while it is awaited, for instance along with the window it
    // belongs to. The QPointer is then null and the caller gets none, as after a dismissal.
    QPointer<StudentPointsSheet> sheet = new StudentPointsSheet(scope, reasons, student, total, context);
    const int result = co_await openDialog(sheet);
    if (!sheet)
        co_return std::nullopt;
    // Copied while the sheet still exists; a choice counts only if the sheet was accepted.
    std::optional<PointChoice> choice = result == QDialog::Accepted ? sheet->choice() : std::nullopt;
    sheet->deleteLater();
    co_return choice;
}

} // namespace brevalo
