/*
 * Offers the terms of a group in a drop-down menu and reports the one chosen. `setTerms` stores
 * the terms, the selection and the current course, from which `refreshFace` derives what the
 * button shows. A click builds a menu from `termMenuEntries`, and each action that can be chosen
 * carries one number, whose sign tells `choose` whether to open a folded school year or to emit
 * `termChosen`. Choosing a term does not change the selection here: the face shows the new term
 * once `setTerms` is called with it.
 */
#include "ui/widgets/term_selector.h"

#include "l10n/app_localizations.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/min_tap_target.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace brevalo {

// The year is added only where the name alone would be ambiguous, that is, for a term outside the
// current course.
QString termLabel(const AppLocalizations& l10n, const TermChoice& term, int currentCourse) {
    if (term.course == currentCourse)
        return term.name;
    return l10n.termLabelWithCourse(term.name, schoolYearLabel(term.course));
}

// Replaces each occurrence, in any case, within a copy: "1r Trimestre" becomes "1r T.". A name
// without the word comes back as it was.
QString termShortName(const QString& name) {
    static const QRegularExpression word(QStringLiteral("trimestre"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString result = name;
    return result.replace(word, QStringLiteral("T."));
}

QList<TermMenuEntry> termMenuEntries(const QList<TermChoice>& terms, std::optional<qint64> selectedTermId,
                                     int currentCourse, const QSet<int>& openedYears) {
    // The distinct years, newest first: terms of 2023, 2025 and 2023 give 2025, 2023. Within a
    // year the terms later keep the order of `terms`.
    QList<int> years;
    for (const TermChoice& term : terms)
        if (!years.contains(term.course))
            years.append(term.course);
    std::sort(years.begin(), years.end(), std::greater<int>());

    QList<TermMenuEntry> entries;
    // With a single year there is nothing to fold, so the terms stand alone without headings. An
    // empty list gives no entries.
    if (years.size() <= 1) {
        for (const TermChoice& term : terms)
            entries.append({TermMenuEntry::Kind::term, term.name, term.id, term.name});
        return entries;
    }
    // Stays at the current course when nothing is selected or the selected id is not in the list,
    // so the test for open years below then gains nothing from it.
    int selectedCourse = currentCourse;
    for (const TermChoice& term : terms)
        if (selectedTermId && term.id == *selectedTermId)
            selectedCourse = term.course;
    for (int i = 0; i < years.size(); ++i) {
        const int year = years[i];
        const QString heading = QStringLiteral("Curs ") + schoolYearLabel(year);
        // The current year and the selected term's year cannot be folded. With years 2025, 2024
        // and 2023, 2025 current, a term of 2023 selected and no year opened by hand, the entries
        // are the 2025 heading and its terms, 2024 folded, a divider, then the 2023 heading and
        // its terms.
        const bool open = year == currentCourse || year == selectedCourse || openedYears.contains(year);
        if (!open) {
            // The year is stored negated so that one number can carry either a year or a term id;
            // `choose` tells them apart by the sign. This relies on term ids not being negative.
            entries.append({TermMenuEntry::Kind::closedYear, heading, -year,
                            heading + QStringLiteral(": mostra els trimestres")});
            continue;
        }
        if (i > 0)
            entries.append({TermMenuEntry::Kind::divider, {}, 0, {}});
        entries.append({TermMenuEntry::Kind::header, heading, 0, heading});
        for (const TermChoice& term : terms)
            if (term.course == year)
                entries.append({TermMenuEntry::Kind::term, term.name, term.id, term.name});
    }
    return entries;
}

namespace {

// The selector's face: a 40-pixel outlined box with the date icon, the short name (and the year
// when it is not today's), and a drop-down arrow.
class TermFace : public QAbstractButton {
public:
    explicit TermFace(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("term-selector-face"));
        setToolTip(QStringLiteral("Canvia de trimestre"));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
    }

    QString name;
    QString year;

    // Remembers how the focus came, so that the ring is drawn after Tab or Shift+Tab but not after
    // a click. The flag is not reset when focus leaves, which is why painting also asks
    // `hasFocus()`.
    void focusInEvent(QFocusEvent* event) override {
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QAbstractButton::focusInEvent(event);
    }

    QFont nameFont() const { return currentTheme().text.labelLarge; }
    QFont yearFont() const {
        QFont font = currentTheme().text.labelSmall;
        font.setPixelSize(10);
        return font;
    }
    // The wider of the two lines plus one pixel, at most 88: a name 60 wide over a year 40 wide
    // gives 61, and one 120 wide gives 88 and is elided when painted.
    int textWidth() const {
        const int wide = std::max(QFontMetrics(nameFont()).horizontalAdvance(name),
                                  year.isEmpty() ? 0 : QFontMetrics(yearFont()).horizontalAdvance(year));
        return std::min(wide + 1, 88);
    }
    // From left to right: margin 10, icon 20, gap 6, text, gap 2, arrow 20, margin 6; a text width
    // of 61 gives 125. `paintEvent` places its parts by the same numbers, so the two must change
    // together.
    QSize sizeHint() const override { return QSize(10 + 20 + 6 + textWidth() + 2 + 20 + 6, 40); }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorScheme& s = currentTheme().scheme;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Qt::transparent;
        if (isDown())
            fill = withAlpha(s.onSurface, 0.12);
        else if (underMouse())
            fill = withAlpha(s.onSurface, 0.06);
        painter.setBrush(fill);
        const bool ring = hasFocus() && m_keyboardFocus;
        painter.setPen(QPen(ring ? s.primary : s.outlineVariant, ring ? 2 : 1));
        // Moved in by half a pixel so that the one-pixel outline falls on whole pixels instead of
        // being smeared over two.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        paintIcon(&painter, AppIcon::dateRange, QRectF(10, 10, 20, 20), s.onSurfaceVariant);
        const int textLeft = 36;
        const int width = textWidth();
        painter.setPen(s.onSurface);
        painter.setFont(nameFont());
        const QFontMetrics nameMetrics(nameFont());
        const QString shownName = nameMetrics.elidedText(name, Qt::ElideRight, width);
        if (year.isEmpty()) {
            painter.drawText(QRect(textLeft, 0, width, height()), Qt::AlignVCenter | Qt::AlignLeft,
                             shownName);
        } else {
            // The two lines meet at y = 22: the name rests on the bottom of its box and the year
            // hangs from the top of its own.
            painter.drawText(QRect(textLeft, 4, width, 18), Qt::AlignBottom | Qt::AlignLeft, shownName);
            painter.setFont(yearFont());
            painter.setPen(s.onSurfaceVariant);
            painter.drawText(QRect(textLeft, 22, width, 14), Qt::AlignTop | Qt::AlignLeft, year);
        }
        paintIcon(&painter, AppIcon::arrowDropDown, QRectF(textLeft + width + 2, 10, 20, 20),
                  s.onSurfaceVariant);
    }

private:
    bool m_keyboardFocus = false;
};

} // namespace

TermSelectorButton::TermSelectorButton(qint64 groupId, QWidget* parent)
    : QWidget(parent), m_groupId(groupId) {
    setObjectName(QStringLiteral("term-selector"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_face = new TermFace(nullptr);
    m_target = new MinTapTarget(m_face);
    layout->addWidget(m_target);
    connect(static_cast<TermFace*>(m_face), &QAbstractButton::clicked, this, [this] { openMenu(); });
    // There are no terms yet, so this hides the target until `setTerms` brings some.
    refreshFace();
}

// All three values are stored before the refresh, which compares them with each other. Years
// opened by hand are kept, and a menu already on screen is not rebuilt.
void TermSelectorButton::setTerms(const QList<TermChoice>& terms, std::optional<qint64> selectedTermId,
                                  int currentCourse) {
    m_terms = terms;
    m_selected = selectedTermId;
    m_current = currentCourse;
    refreshFace();
}

QSize TermSelectorButton::sizeHint() const {
    return m_terms.isEmpty() ? QSize(0, 0) : m_target->sizeHint();
}

void TermSelectorButton::refreshFace() {
    auto* face = static_cast<TermFace*>(m_face);
    // Points into `m_terms`, so the list must not change while this runs. It stays null without a
    // selection or for an unknown id, and the name, year and accessible name are then empty.
    const TermChoice* selected = nullptr;
    for (const TermChoice& term : m_terms)
        if (m_selected && term.id == *m_selected)
            selected = &term;
    face->name = selected != nullptr ? termShortName(selected->name) : QString();
    const int course = selected != nullptr ? selected->course : m_current;
    face->year = course != m_current ? schoolYearLabel(course) : QString();
    // Uses the full name, not the shortened one on the face.
    face->setAccessibleName(selected != nullptr ? termLabel(AppLocalizations::of(this), *selected, m_current)
                                                : QString());
    // The new text can change the width, so the face, the target around it and this widget each
    // tell their layout to ask for the size again.
    face->updateGeometry();
    face->update();
    m_target->updateGeometry();
    // With no terms at all the button is an empty box of no size.
    m_target->setVisible(!m_terms.isEmpty());
    updateGeometry();
}

QString TermSelectorButton::faceName() const {
    return static_cast<TermFace*>(m_face)->name;
}
QString TermSelectorButton::faceYear() const {
    return static_cast<TermFace*>(m_face)->year;
}

QMenu* TermSelectorButton::openMenu() {
    if (m_menu)
        m_menu->deleteLater();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("term-selector-menu"));
    // The menu deletes itself on closing; `choose` waits for that deletion before it opens the
    // next one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = menu;
    const ColorScheme& s = currentTheme().scheme;
    QAction* initial = nullptr;
    for (const TermMenuEntry& entry : termMenuEntries(m_terms, m_selected, m_current, m_openedYears)) {
        switch (entry.kind) {
        case TermMenuEntry::Kind::divider:
            menu->addSeparator();
            break;
        case TermMenuEntry::Kind::header: {
            QAction* header = menu->addAction(entry.text);
            QFont font = currentTheme().text.labelMedium;
            font.setBold(true);
            header->setFont(font);
            // A heading is disabled and gets no data, so it cannot be chosen.
            header->setEnabled(false);
            break;
        }
        case TermMenuEntry::Kind::closedYear: {
            QAction* closed =
                menu->addAction(makeIcon(AppIcon::expandMore, s.onSurfaceVariant, 20), entry.text);
            closed->setData(entry.value);
            closed->setToolTip(entry.accessibleText);
            // Negated back for the name: the value -2024 gives "term-year-2024".
            closed->setObjectName(QStringLiteral("term-year-") + QString::number(-entry.value));
            break;
        }
        case TermMenuEntry::Kind::term: {
            const bool isSelected = m_selected && entry.value == *m_selected;
            QAction* term = isSelected ? menu->addAction(makeIcon(AppIcon::check, s.primary, 20), entry.text)
                                       : menu->addAction(entry.text);
            term->setData(entry.value);
            term->setObjectName(QStringLiteral("term-") + QString::number(entry.value));
            if (isSelected) {
                QFont font = menu->font();
                font.setWeight(QFont::DemiBold);
                term->setFont(font);
                initial = term;
            }
            break;
        }
        }
    }
    connect(menu, &QMenu::triggered, this, [this](QAction* action) {
        if (action->data().isValid())
            choose(action->data().toLongLong());
    });
    if (initial != nullptr)
        menu->setActiveAction(initial);
    // `popup` returns at once, so the choice arrives later through `triggered`. Given an action,
    // Qt places the menu with that action at the point, so the selected term appears just below
    // the face; with null the menu's top left corner goes there.
    menu->popup(m_face->mapToGlobal(QPoint(0, m_face->height() + 4)), initial);
    return menu;
}

void TermSelectorButton::choose(qint64 value) {
    // A folded year was pressed: -2024 adds 2024 to the opened years, where it stays for later
    // menus of this button.
    if (value < 0) {
        m_openedYears.insert(int(-value));
        // Reopen once the closing menu is gone, now with that year open: a popup opened while
        // the old one is still closing would be closed with it.
        if (m_menu) {
            QMenu* closing = m_menu;
            // Cleared before the reopening, so that `openMenu` finds no old menu to delete.
            m_menu = nullptr;
            // `destroyed` is emitted from within the menu's destructor; the zero timer lets that
            // finish before a new menu is built. With `this` as context, neither step runs if the
            // button is gone by then.
            connect(closing, &QObject::destroyed, this,
                    [this] { QTimer::singleShot(0, this, [this] { openMenu(); }); });
            closing->close();
            closing->deleteLater();
        } else {
            QTimer::singleShot(0, this, [this] { openMenu(); });
        }
        return;
    }
    // The id is looked up in the present list, which may have been replaced while the menu was
    // open; an id no longer there is ignored.
    for (const TermChoice& term : m_terms)
        if (term.id == value) {
            Q_EMIT termChosen(term);
            // Leaves the loop at once, since a slot of the signal may call `setTerms` and replace
            // the list being walked.
            return;
        }
}

} // namespace brevalo
