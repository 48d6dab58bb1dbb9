/*
 * Builds the small shared pieces of the report screens: a titled card, a figure with its label, a
 * muted text line and a button that opens and closes a long list. Colours and icons that depend on
 * the theme are set inside followTheme callbacks, so they are worked out again for a new theme
 * instead of being fixed at construction. The button only keeps and draws its state: a click goes
 * to the callback of its owner, which changes the list and then calls setState or builds a new
 * button.
 */
#include "features/reports/widgets/report_widgets.h"

#include "l10n/app_localizations.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/legible_color.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace brevalo {

// A default QColor is invalid, so a scheme that leaves onSurfaceVariant unset falls back to the
// normal text colour. The scheme is read at each call; callers that must follow the theme call
// this again from their callback and do not keep the result.
QColor reportMutedColor() {
    const ColorScheme& s = currentTheme().scheme;
    return s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface;
}

namespace {

class SymbolLabel : public QLabel {
public:
    SymbolLabel(const QString& symbol, QWidget* parent) : QLabel(parent) {
        setFixedSize(20, 20);
        // The pixmap has the primary colour painted into it, so a palette change alone would not
        // recolour it; it is drawn anew. The symbol is captured by value because the callback
        // outlives the constructor's arguments.
        followTheme(this, [symbol](QWidget* w) {
            static_cast<QLabel*>(w)->setPixmap(
                symbolIcon(symbol, currentTheme().scheme.primary, 20).pixmap(20, 20));
        });
    }
};

} // namespace

ReportSectionCard::ReportSectionCard(const QString& symbol, const QString& title, QWidget* child,
                                     const QMargins& insets, QWidget* parent)
    : Card(parent), m_child(child) {
    QVBoxLayout* layout = contentLayout();
    layout->setContentsMargins(insets);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(new SymbolLabel(symbol, this));
    m_title = textLabel(title, {.style = &TextStyles::titleMedium, .color = &ColorScheme::onSurface}, this,
                        QStringLiteral("report-section-title"));
    m_title->setAccessibleName(title);
    m_title->setAccessibleDescription(QStringLiteral("Capçalera"));
    header->addWidget(m_title, 1);
    layout->addLayout(header);
    layout->addSpacing(12);
    // The child may be null: the card then has just its header and the spacing below it. Otherwise
    // the layout gives the child the card as its parent, so the card owns it.
    if (child)
        layout->addWidget(child);
}

QString ReportSectionCard::title() const {
    return m_title->text();
}

ReportStat::ReportStat(const QString& value, const QString& label, std::optional<QColor> color,
                       const QString& detail, QWidget* parent)
    : QWidget(parent) {
    setMinimumWidth(72);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QFont valueFont = currentTheme().text.headlineSmall;
    valueFont.setBold(true);
    // Roboto's figures are tabular by default, so figures side by side line up.
    m_value = new QLabel(value, this);
    m_value->setObjectName(QStringLiteral("report-stat-value"));
    m_value->setFont(valueFont);
    // The base colour is kept and made legible again for each theme; storing the adjusted colour
    // would carry one theme's correction into the next. Without a colour the label keeps its
    // default one.
    if (color) {
        const QColor base = *color;
        followTheme(m_value, [base](QWidget* w) { setTextColor(w, legibleColor(base)); });
    }
    column->addWidget(m_value, 0, Qt::AlignLeft);
    m_label =
        textLabel(label, {.style = &TextStyles::labelMedium}, this, QStringLiteral("report-stat-label"));
    column->addWidget(m_label, 0, Qt::AlignLeft);
    if (!detail.isEmpty()) {
        m_detail =
            textLabel(detail, {.style = &TextStyles::bodySmall}, this, QStringLiteral("report-stat-detail"));
        followTheme(m_detail, [](QWidget* w) { setTextColor(w, reportMutedColor()); });
        column->addWidget(m_detail, 0, Qt::AlignLeft);
    }
    // Reads the separate labels as one phrase with the label first: value "12" and label
    // "Aprovats" give "Aprovats: 12", and a detail follows after a full stop.
    setAccessibleName(detail.isEmpty()
                          ? label + QStringLiteral(": ") + value
                          : label + QStringLiteral(": ") + value + QStringLiteral(". ") + detail);
}

ReportMutedText::ReportMutedText(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setFont(currentTheme().text.bodyMedium);
    setWordWrap(true);
    followTheme(this, [](QWidget* w) { setTextColor(w, reportMutedColor()); });
}

ReportShowMoreButton::ReportShowMoreButton(bool expanded, int total, std::function<void()> onPressed,
                                           QWidget* parent)
    : QPushButton(parent), m_expanded(expanded), m_total(total) {
    setObjectName(QStringLiteral("report-show-more"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(40);
    setIconSize(QSize(20, 20));
    setButtonKind(this, ButtonKind::text);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The constructor sets neither text nor icon itself; both come from refresh() through this
    // callback.
    followTheme(this, [](QWidget* w) { static_cast<ReportShowMoreButton*>(w)->refresh(); });
    // Calling an empty std::function throws, so a button made without a callback gets no
    // connection.
    if (onPressed)
        connect(this, &QPushButton::clicked, this, [fn = std::move(onPressed)] { fn(); });
}

void ReportShowMoreButton::setState(bool expanded, int total) {
    m_expanded = expanded;
    m_total = total;
    refresh();
}

void ReportShowMoreButton::refresh() {
    setText(m_expanded ? QStringLiteral("Mostra'n menys") : catalan().reportsShowAll(m_total));
    setIcon(symbolIcon(m_expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                       currentTheme().scheme.primary, 20));
}

} // namespace brevalo
