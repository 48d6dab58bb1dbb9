/*
 * Small widgets shared by the esfer@ report pages: a two-line title, a check box with wrapping
 * rich text, numbered badges and steps, a notice panel and muted text. Their colours come from the
 * current theme, read while painting or applied through followTheme. KeptPlace serves pages that
 * replace their content: take() notes scroll positions and focus in the old widgets, and restore()
 * later applies them to the new ones, matching scroll areas by object name.
 */
#include "features/reports/esfera/esfera_parts.h"

#include "features/reports/widgets/report_widgets.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbols.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace brevalo {

// ---- EsferaTitle ----------------------------------------------------------------------------------

EsferaTitle::EsferaTitle(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("esfera-title"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_title = new ElidedLabel(title, this);
    m_title->setObjectName(QStringLiteral("esfera-title-text"));
    m_title->setFont(currentTheme().text.appBarTitle);
    m_title->setAccessibleName(title);
    column->addWidget(m_title);
    // Starts hidden, so the title stands alone until setGroupName() is given a name.
    m_group = new ElidedLabel(QString(), this);
    m_group->setObjectName(QStringLiteral("esfera-title-group"));
    m_group->setFont(currentTheme().text.bodySmall);
    m_group->hide();
    followTheme(m_group, [](QWidget* w) { setTextColor(w, reportMutedColor()); });
    column->addWidget(m_group);
}

// No name clears and hides the second line. An empty name is still a name, so the line is shown
// without text.
void EsferaTitle::setGroupName(const std::optional<QString>& name) {
    m_group->setFullText(name.value_or(QString()));
    m_group->setAccessibleName(name.value_or(QString()));
    m_group->setVisible(name.has_value());
}

QString EsferaTitle::groupName() const {
    // isVisibleTo() tells whether the label itself was hidden, also before the window is shown,
    // when isVisible() would be false.
    return m_group->isVisibleTo(this) ? m_group->fullText() : QString();
}

// ---- TickRow --------------------------------------------------------------------------------------

TickRow::TickRow(const QString& key, const QString& text, bool ticked, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    m_box = new QCheckBox(this);
    m_box->setObjectName(key);
    m_box->setChecked(ticked);
    m_box->setMinimumSize(40, 40);
    m_box->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_box, 0, Qt::AlignTop);
    m_label = new QLabel(text, this);
    m_label->setObjectName(key + QStringLiteral("-text"));
    m_label->setWordWrap(true);
    // The text is read as HTML, so a caller with plain text has to escape characters such as "<"
    // and "&" first.
    m_label->setTextFormat(Qt::RichText);
    m_label->setMinimumHeight(40);
    m_label->setCursor(Qt::PointingHandCursor);
    // A QLabel does not toggle the box by itself; eventFilter() makes the text part of the click
    // area.
    m_label->installEventFilter(this);
    row->addWidget(m_label, 1);
    // Needs m_label, which is why it follows the label's creation. Markup is stripped so that a
    // screen reader does not read out tags.
    m_box->setAccessibleName(plainText());
    // Connected after setChecked(), so the initial state does not emit toggled.
    connect(m_box, &QCheckBox::toggled, this, &TickRow::toggled);
}

QString TickRow::plainText() const {
    QTextDocument document;
    document.setHtml(m_label->text());
    return document.toPlainText();
}

// A left release on the text acts like a click on the box, focus included, and returns true so
// that the label does not handle it as well. With the box disabled, the event takes its normal
// way.
bool TickRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_label && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_box->isEnabled()) {
        m_box->setFocus(Qt::MouseFocusReason);
        m_box->toggle();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- NumberBadge ----------------------------------------------------------------------------------

NumberBadge::NumberBadge(int number, int size, QWidget* parent) : QWidget(parent), m_number(number) {
    setFixedSize(size, size);
    setAccessibleName(QString::number(number));
}

void NumberBadge::paintEvent(QPaintEvent*) {
    const ColorScheme& s = currentTheme().scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(s.primary);
    // Drawn half a pixel inside the widget, so the smoothed edge is not cut off.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    QFont font = currentTheme().text.labelMedium;
    font.setBold(true);
    // Badges from 32 pixels up get larger digits. The 22-pixel ones in numberedSteps() keep the
    // size of the theme's font.
    if (height() >= 32)
        font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(s.onPrimary);
    painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
}

QWidget* numberedSteps(const QStringList& steps, QWidget* parent) {
    auto* list = new QWidget(parent);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    for (int i = 0; i < steps.size(); ++i) {
        auto* row = new QHBoxLayout();
        row->setSpacing(10);
        // Numbers start at 1 while the index starts at 0. The badge is aligned to the top, so it
        // stays beside the first line of a step that wraps.
        row->addWidget(new NumberBadge(i + 1, 22, list), 0, Qt::AlignTop);
        row->addWidget(textLabel(steps[i], {}, list, QStringLiteral("esfera-step")), 1);
        column->addLayout(row);
    }
    return list;
}

// ---- EsferaNotice ---------------------------------------------------------------------------------

EsferaNotice::EsferaNotice(const QString& symbol, const QString& title, const QString& text, QWidget* parent)
    : QFrame(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setFixedSize(24, 24);
    // A pixmap keeps the colour it was painted with, so a theme change needs a new one.
    followTheme(icon, [symbol](QWidget* w) {
        static_cast<QLabel*>(w)->setPixmap(
            symbolIcon(symbol, currentTheme().scheme.onSecondaryContainer, 24).pixmap(24, 24));
    });
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    if (!title.isEmpty())
        column->addWidget(textLabel(title, {.color = &ColorScheme::onSecondaryContainer, .bold = true}, this,
                                    QStringLiteral("esfera-notice-title")));
    column->addWidget(textLabel(text, {.color = &ColorScheme::onSecondaryContainer}, this,
                                QStringLiteral("esfera-notice-text")));
    row->addLayout(column, 1);
}

// The brush is read from the theme at each paint, so the panel needs no stored colour.
void EsferaNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(currentTheme().scheme.secondaryContainer);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

QLabel* esferaMutedText(const QString& text, QWidget* parent, const QString& objectName) {
    QLabel* label = textLabel(text, {.style = &TextStyles::bodySmall}, parent, objectName);
    followTheme(label, [](QWidget* w) { setTextColor(w, reportMutedColor()); });
    return label;
}

// ---- KeptPlace ------------------------------------------------------------------------------------

namespace {

// findChildren() does not return the root itself, yet the root can be the scroll area, as in
// EsferaColumnsScreen::rebuild(), so it is added by hand.
QList<QScrollArea*> scrollsOf(QWidget* root) {
    QList<QScrollArea*> scrolls = root->findChildren<QScrollArea*>();
    if (auto* self = qobject_cast<QScrollArea*>(root))
        scrolls.prepend(self);
    return scrolls;
}

} // namespace

// Call it while the old content is still shown and has its focus. A null root, as on a page's
// first build, leaves no scroll positions, and a later restore() then moves no scroll bar. Scroll
// areas without an object name are skipped, since restore() could not find them again.
void KeptPlace::take(QWidget* root) {
    m_scrolls.clear();
    m_focus = FocusPlace(root);
    if (!root)
        return;
    for (QScrollArea* scroll : scrollsOf(root))
        if (!scroll->objectName().isEmpty())
            m_scrolls.insert(scroll->objectName(), scroll->verticalScrollBar()->value());
}

// Expects the new content to use the same object names as the old. A stored name with no match is
// ignored.
void KeptPlace::restore(QWidget* root) const {
    if (!root)
        return;
    for (auto it = m_scrolls.cbegin(); it != m_scrolls.cend(); ++it)
        for (QScrollArea* scroll : scrollsOf(root)) {
            if (scroll->objectName() != it.key())
                continue;
            // The new content has its height only once laid out.
            QPointer<QScrollArea> guard(scroll);
            const int value = it.value();
            // Set twice because a scroll bar clamps to its range. If the new content is not laid
            // out yet and the maximum is 0, a stored 600 becomes 0 here, and the timer sets 600
            // again on the next turn. When the range is already right, this first call avoids a
            // visible jump.
            scroll->verticalScrollBar()->setValue(value);
            QTimer::singleShot(0, scroll, [guard, value] {
                if (guard)
                    guard->verticalScrollBar()->setValue(value);
            });
        }
    // The same control, or the one that took the place of a column taken out.
    m_focus.restoreIn(root);
}

} // namespace brevalo
