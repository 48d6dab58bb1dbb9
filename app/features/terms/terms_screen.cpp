/*
 * Shows the terms grouped by school year and runs the actions on them: adding or editing,
 * deleting, and setting the default dates. The live terms and the current day drive refresh, which
 * passes a snapshot to the body view together with buildContent as the maker of its widgets. The
 * actions leave those widgets alone: they write to the database, and the change signal of the
 * terms brings the new list back. They are coroutines that can outlast the page, so they hold a
 * QPointer to it and test that after waiting, before touching the page. Doubts about the terms are
 * searched for apart and come in later.
 */
#include "features/terms/terms_screen.h"

#include "data/course_terms/course_terms_notice.h"
#include "data/course_terms/term_dates.h"
#include "data/repositories/group_courses.h"
#include "data/repositories/settings_repository.h"
#include "domain/day_format.h"
#include "domain/days.h"
#include "domain/school_year.h"
#include "domain/terms_rules.h"
#include "features/terms/term_edit_sheet.h"
#include "features/terms/terms_messages.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "state/shared_values.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/inline_note.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/settings_widgets.h"
#include "ui/widgets/symbols.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// The colours are read from the current theme inside the callback rather than captured, so a theme
// change gives the new scheme; only `current` is fixed for the life of the label.
QLabel* badge(int number, bool current, QWidget* parent) {
    auto* label = new QLabel(QString::number(number), parent);
    label->setFixedSize(32, 32);
    label->setAlignment(Qt::AlignCenter);
    followTheme(label, [current](QWidget* w) {
        const ColorScheme& s = currentTheme().scheme;
        w->setStyleSheet(
            QStringLiteral("QLabel { border-radius: 16px; background: %1; color: %2; font-weight: 600; }")
                .arg((current ? s.primary : s.surfaceContainerHighest).name(),
                     (current ? s.onPrimary : s.onSurfaceVariant).name()));
    });
    return label;
}

// The tint is written out as separate rgba parts because QColor::name() gives just #rrggbb and
// would drop the alpha of 0.12.
QLabel* currentTag(QWidget* parent, const QString& objectName) {
    auto* tag = new QLabel(QStringLiteral("En curs"), parent);
    tag->setObjectName(objectName);
    followTheme(tag, [](QWidget* w) {
        const QColor c = currentTheme().scheme.primary;
        QColor tint = c;
        tint.setAlphaF(0.12);
        w->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,%5); border-radius: 8px;"
                           " padding: 2px 8px; font-size: 12px; font-weight: 600; }")
                .arg(c.name())
                .arg(tint.red())
                .arg(tint.green())
                .arg(tint.blue())
                .arg(tint.alphaF()));
    });
    return tag;
}

} // namespace

// m_body has to exist before the first refresh, which draws into it. A change of the terms redraws
// and searches for doubts again; a change of day only redraws, since the search takes nothing but
// the database while the current term and the finished years depend on the day.
TermsScreen::TermsScreen(AppScope& scope, QWidget* parent)
    : PageScaffold(QStringLiteral("Trimestres"), false, parent), m_scope(scope) {
    setObjectName(QStringLiteral("terms-screen"));
    QPushButton* fab = setFloatingAction(QStringLiteral("add"), QStringLiteral("Afegeix un trimestre"),
                                         QStringLiteral("terms-add"));
    // No term given means that edit adds a new one.
    connect(fab, &QPushButton::clicked, this, [this] { runDetached(edit(std::nullopt)); });
    m_body = new AsyncValueView(this);
    m_body->setOnRetry([this] { TermsValue::build(m_scope, m_scope.terms()); });
    setBody(m_body);
    connect(&m_scope.terms(), &LiveBase::changed, this, [this] {
        refresh();
        reloadDoubts();
    });
    connect(&m_scope.today(), &TodayNotifier::changed, this, &TermsScreen::refresh);
    refresh();
    reloadDoubts();
}

// Gives an empty list while the terms have no value, so callers can't tell "not loaded" from "no
// terms"; remove relies on this to refuse in both cases.
QList<Term> TermsScreen::loadedTerms() const {
    return m_scope.terms().value().value_or(QList<Term>());
}

// Searches for doubts in the background and redraws if the answer differs from the one shown.
// Without loaded terms it does nothing, and the change signal calls it again once they arrive.
void TermsScreen::reloadDoubts() {
    if (!m_scope.terms().hasValue())
        return;
    // Numbers the searches so that the latest one wins: if search 1 ends after search 2 has
    // started, its 1 no longer equals the counter's 2 and its result is dropped.
    const int generation = ++m_doubtsGeneration;
    QPointer<TermsScreen> self(this);
    auto finding = m_scope.database().run([](Db& db) { return findCourseTermsDoubts(db); });
    // The lambda takes its data as parameters, not captures: parameters are copied into the
    // coroutine's frame, while captures live in the closure, which is destroyed at the end of this
    // statement, long before the wait may be over.
    runDetached([](QPointer<TermsScreen> self, int generation,
                   QFuture<QList<CourseTermsDoubt>> finding) -> QCoro::Task<void> {
        try {
            const QList<CourseTermsDoubt> doubts = co_await finding;
            if (!self || generation != self->m_doubtsGeneration)
                co_return;
            // The first answer always differs, even an empty one, because m_doubts starts without
            // a value. Later equal answers are skipped to spare a redraw.
            if (self->m_doubts != doubts) {
                self->m_doubts = doubts;
                self->refresh();
            }
        } catch (...) {
            // The list goes on without the note.
        }
    }(self, generation, finding));
}

// Draws the present state of the terms. The scroll position is read before showAsyncValue, as that
// call may replace the data view and the scroll area inside it, and is then set on whichever area
// is found afterwards. With no data view or no scroll area, as on the empty page, it counts as 0.
void TermsScreen::refresh() {
    AsyncSnapshot<QList<Term>> snapshot;
    snapshot.loading = m_scope.terms().isLoading();
    snapshot.error = m_scope.terms().error();
    snapshot.value = m_scope.terms().value();
    int scrolled = 0;
    if (QWidget* shown = m_body->dataView())
        if (auto* scroll = shown->findChild<QScrollArea*>(QStringLiteral("terms-scroll")))
            scrolled = scroll->verticalScrollBar()->value();
    showAsyncValue(*m_body, snapshot, [this](const QList<Term>& terms) { return buildContent(terms); });
    if (QWidget* shown = m_body->dataView())
        if (auto* scroll = shown->findChild<QScrollArea*>(QStringLiteral("terms-scroll")))
            scroll->verticalScrollBar()->setValue(scrolled);
}

// Built for the end of a list that has terms; the empty page carries its own button for the same
// action.
QWidget* TermsScreen::defaultsBlock(QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 16, 0, 8);
    column->setSpacing(8);
    QPushButton* button = pushButton(QStringLiteral("Dates per defecte del curs"),
                                     {.kind = ButtonKind::outlined, .symbol = QStringLiteral("restart_alt")},
                                     block, QStringLiteral("terms-defaults"));
    connect(button, &QPushButton::clicked, this, [this] { runDetached(applyDefaults()); });
    column->addWidget(button);
    // Same choice of clock as in applyDefaults, so the hint names the school year that the button
    // will work on. A clock set in the scope goes before the system's.
    const QDateTime now = m_scope.clock() ? m_scope.clock()() : QDateTime::currentDateTime();
    column->addWidget(textLabel(catalan().termsDefaultsHint(schoolYearLabel(now)),
                                {.style = &TextStyles::bodySmall,
                                 .color = &ColorScheme::onSurfaceVariant,
                                 .alignment = Qt::AlignHCenter},
                                block, QStringLiteral("terms-defaults-hint")));
    return block;
}

// Makes the whole content from the given terms, either the empty page or the scrolling list.
// Nothing is kept from the previous widgets, so whatever must survive a redraw, such as the opened
// years, has to live in members.
QWidget* TermsScreen::buildContent(const QList<Term>& terms) {
    const QString today = m_scope.today().value();
    const int year = schoolYearOf(today);
    if (terms.isEmpty()) {
        // Has no parent yet; it is handed to the EmptyState below.
        auto* action = pushButton(QStringLiteral("Dates per defecte del curs"),
                                  {.kind = ButtonKind::filled, .symbol = QStringLiteral("restart_alt")},
                                  nullptr, QStringLiteral("terms-defaults-empty"));
        connect(action, &QPushButton::clicked, this, [this] { runDetached(applyDefaults()); });
        auto* empty =
            new EmptyState(QStringLiteral("date_range"), QStringLiteral("No hi ha cap trimestre"),
                           QStringLiteral("Afegeix-ne un o posa les dates per defecte del curs."), action);
        empty->setObjectName(QStringLiteral("terms-empty"));
        return empty;
    }
    const ScrollColumn page =
        scrollColumn({.maxWidth = MaxWidth::kSettingsPage, .margins = {16, 16, 16, 96}, .spacing = 8},
                     nullptr, QStringLiteral("terms-scroll"));
    QVBoxLayout* column = page.layout;
    column->addWidget(textLabel(
        QStringLiteral(
            "Cada curs té els seus trimestres. L'1 de juliol comença el curs nou: l'app en crea els "
            "trimestres sola, amb els mateixos noms i les dates un any més tard, i els grups de l'any "
            "passat passen a la seva secció de l'Inici, amb les notes tal com estaven."),
        {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant}, page.column));
    // While the first search is still running m_doubts has no value, and the page goes without the
    // note just as when there are no doubts.
    if (m_doubts && !m_doubts->isEmpty()) {
        auto* note =
            new IconParagraph(QStringLiteral("warning"), catalan().termsDoubts(termsDoubtsList(*m_doubts)),
                              &ColorScheme::tertiary, page.column);
        note->setObjectName(QStringLiteral("terms-doubts"));
        column->addWidget(note);
    }

    // Adds one card per term of a school year to the given layout. It captures the locals of
    // buildContent by reference, so it may be called during the build but must not be stored in a
    // connection; the click handlers inside copy the term instead.
    auto tiles = [&](int course, QWidget* parent, QVBoxLayout* into) {
        const QList<Term> ofCourse = termsOfCourse(terms, course);
        for (int i = 0; i < ofCourse.size(); ++i) {
            const Term term = ofCourse.at(i);
            // Days are compared as text with both ends included, so a term is current on its first
            // and on its last day. This needs a day format whose text order is also date order.
            const bool current = term.startDay <= today && today <= term.endDay;
            auto* card = new Card(parent);
            card->setObjectName(QStringLiteral("term-%1").arg(term.id));
            card->contentLayout()->setContentsMargins(0, 0, 0, 0);
            QStringList overlaps;
            // Looked up in the full list and not in ofCourse, so terms of other school years are
            // candidates too. The term's own id goes along as it is in that list itself.
            for (const Term& other : overlappingTerms(terms, term.startDay, term.endDay, term.id))
                overlaps << other.name;
            auto* tile = new ListTile(
                term.name, catalan().termsRange(formatDayShort(term.startDay), formatDayShort(term.endDay)),
                card);
            tile->setObjectName(QStringLiteral("term-row-%1").arg(term.id));
            tile->setClickable(true);
            // The number is the position within the school year, so it starts again at 1 in every
            // section and is unrelated to the term's id.
            tile->setLeading(badge(i + 1, current, tile));
            auto* trailing = new QWidget(tile);
            auto* row = new QHBoxLayout(trailing);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            if (current)
                tile->setTitleTag(currentTag(tile, QStringLiteral("term-current-%1").arg(term.id)));
            auto* deleteButton = new QToolButton(trailing);
            deleteButton->setObjectName(QStringLiteral("term-delete-%1").arg(term.id));
            deleteButton->setToolTip(QStringLiteral("Esborra"));
            deleteButton->setAccessibleName(QStringLiteral("Esborra"));
            deleteButton->setAutoRaise(true);
            deleteButton->setIconSize(QSize(22, 22));
            followTheme(deleteButton, [](QWidget* w) {
                static_cast<QToolButton*>(w)->setIcon(
                    symbolIcon(QStringLiteral("delete"), &ColorScheme::onSurfaceVariant, 22));
            });
            deleteButton->setCursor(Qt::PointingHandCursor);
            row->addWidget(deleteButton);
            tile->setTrailing(trailing);
            // The handlers keep the term as it was when the card was built; edit compares the
            // sheet's result with that copy to find what changed.
            connect(tile, &ListTile::clicked, this, [this, term] { runDetached(edit(term)); });
            connect(deleteButton, &QToolButton::clicked, this,
                    [this, term] { runDetached(this->remove(term)); });
            card->contentLayout()->addWidget(tile);
            if (!overlaps.isEmpty()) {
                auto* warning =
                    new InlineNote(catalan().termsOverlapsWith(overlaps.join(QStringLiteral(", "))),
                                   QStringLiteral("warning"), &ColorScheme::error, card,
                                   QStringLiteral("term-overlaps-%1").arg(term.id));
                warning->setContentsMargins(72, 0, 16, 12);
                card->contentLayout()->addWidget(warning);
            }
            into->addWidget(card);
        }
    };

    const QList<int> courses = coursesOf(terms);
    // With one school year there is nothing to tell apart, so its heading is left out. A finished
    // year gets its header regardless, as that is what opens it.
    const bool several = courses.size() > 1;
    for (int course : courses) {
        // The current school year and later ones are listed openly. With year 2024, courses 2024
        // and 2025 take this branch and 2023 goes on to the folded section.
        if (course >= year) {
            if (several) {
                auto* header = sectionHeading(catalan().termsCourseSection(courseLabel(course)), page.column,
                                              QStringLiteral("terms-course-%1").arg(course));
                header->setContentsMargins(4, 16, 4, 4);
                column->addWidget(header);
            }
            tiles(course, page.column, column);
            continue;
        }
        // A finished school year: folded until the teacher opens it.
        auto* section = new QWidget(page.column);
        section->setObjectName(QStringLiteral("terms-past-%1").arg(course));
        auto* sectionColumn = new QVBoxLayout(section);
        sectionColumn->setContentsMargins(0, 8, 0, 0);
        sectionColumn->setSpacing(8);
        auto* header = new ListTile(QStringLiteral("Curs ") + courseLabel(course),
                                    QStringLiteral("Curs acabat: les seves notes no canvien soles"), section);
        header->setObjectName(QStringLiteral("terms-past-header-%1").arg(course));
        header->setClickable(true);
        auto* chevron = new QLabel(header);
        header->setTrailing(chevron);
        auto* children = new QWidget(section);
        auto* childColumn = new QVBoxLayout(children);
        childColumn->setContentsMargins(0, 0, 0, 0);
        childColumn->setSpacing(8);
        // The cards are built even while the section is folded, so opening it just changes the
        // visibility and needs no redraw.
        tiles(course, children, childColumn);
        // Read from the member because each redraw makes new widgets; without it, any change of
        // the terms would fold the years the user had opened.
        const bool open = m_openCourses.value(course, false);
        children->setVisible(open);
        // Keeps the state in a property of the label as well, so that the theme callback, which
        // gets just the widget, can repaint the right icon in the new colour.
        auto paintChevron = [chevron](bool shown) {
            chevron->setProperty("brevaloShown", shown);
            chevron->setPixmap(
                symbolIcon(shown ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                           currentTheme().scheme.onSurfaceVariant, 24)
                    .pixmap(24, 24));
        };
        // Comes before followTheme so that the property is there when its callback runs: an unset
        // property reads as false and would give an open section the closed icon.
        paintChevron(open);
        followTheme(chevron,
                    [paintChevron](QWidget* w) { paintChevron(w->property("brevaloShown").toBool()); });
        connect(header, &ListTile::clicked, this, [this, course, children, paintChevron] {
            const bool now = !m_openCourses.value(course, false);
            m_openCourses.insert(course, now);
            children->setVisible(now);
            paintChevron(now);
        });
        sectionColumn->addWidget(header);
        sectionColumn->addWidget(children);
        column->addWidget(section);
    }
    column->addWidget(defaultsBlock(page.column));
    column->addStretch(1);
    return page.scroll;
}

// Asks for the term's values in the sheet and saves them: a new term when none is given, otherwise
// the changes to that one. Changed dates may need a second confirmation. Cancelling either step
// writes nothing, and so does closing the page before the write begins; after that, the page is
// needed just for the message.
QCoro::Task<void> TermsScreen::edit(std::optional<Term> term) {
    QPointer<TermsScreen> self(this);
    // Taken as a local so that the scope can be used without going through the page.
    AppScope& scope = m_scope;
    const QList<Term> terms = loadedTerms();
    const QString today = scope.today().value();
    auto asking = TermEditSheet::ask(this, term, terms, today);
    const std::optional<TermSheetResult> result = co_await asking;
    if (!result || !self)
        co_return;
    // Worked out after the sheet closes, since it may have stayed open past midnight into a new
    // school year.
    const int year = schoolYearOf(scope.today().value());
    try {
        if (!term) {
            auto adding = scope.database().run(
                [r = *result](Db& db) { SettingsRepository::addTerm(db, r.name, r.startDay, r.endDay); });
            co_await adding;
        } else {
            // A new name alone skips the count and the confirmation.
            const bool datesChanged = result->startDay != term->startDay || result->endDay != term->endDay;
            if (datesChanged) {
                auto counting = scope.database().run([id = term->id, r = *result](Db& db) {
                    return countDateChangeImpact(db, id, r.startDay, r.endDay);
                });
                const DateChangeImpact impact = co_await counting;
                if (!self)
                    co_return;
                // Taken from the term as it was, not from the new dates, so moving a term out of a
                // finished year still asks.
                const int termYear = courseOfTerm(*term);
                const bool finished = termYear < year;
                // A finished year asks even if the count finds no impact. With termYear 2023 and
                // year 2024 the dialog always comes up; with 2024 and 2024 it does so only when
                // the impact isn't empty.
                if (finished || !impact.isEmpty()) {
                    auto asking = confirmDialog(
                        this, QStringLiteral("Canvia les dates"), QStringLiteral("Vols canviar les dates?"),
                        false,
                        termDateChangeMessage(catalan(), impact,
                                              finished ? std::optional<int>(termYear) : std::nullopt));
                    const bool confirmed = co_await asking;
                    if (!confirmed || !self)
                        co_return;
                }
            }
            // Carries just what differs. The two dates go together even if one of them changed, so
            // the pair written is the one the impact was counted for. Saving the sheet untouched
            // still runs the update, with no changes set, and reports it as saved.
            TermChanges changes;
            if (result->name != term->name)
                changes.name = result->name;
            if (datesChanged) {
                changes.startDay = result->startDay;
                changes.endDay = result->endDay;
            }
            auto updating = scope.database().run(
                [id = term->id, changes](Db& db) { SettingsRepository::updateTerm(db, id, changes); });
            co_await updating;
        }
        if (self)
            showSnack(this, QStringLiteral("Desat"));
    } catch (...) {
        if (self)
            showSnack(this,
                      catalan().settingsActionFailed(friendlyError(std::current_exception(), catalan())));
    }
}

// Counts what depends on the term, shows it in the confirmation and then deletes. The term is
// taken by value because the coroutine goes on after the click handler has returned, and a redraw
// in between destroys the card whose handler held the original.
QCoro::Task<void> TermsScreen::remove(Term term) {
    QPointer<TermsScreen> self(this);
    AppScope& scope = m_scope;
    // Keeps at least one term. A list that isn't loaded counts as empty and is refused here too.
    if (loadedTerms().size() <= 1) {
        showSnack(this, QStringLiteral("Cal tenir com a mínim un trimestre"));
        co_return;
    }
    try {
        auto counting = countTermUsage(scope.database(), term.id);
        const TermUsage usage = co_await counting;
        if (!self)
            co_return;
        auto asking = confirmDialog(this, QStringLiteral("Esborra el trimestre"),
                                    QStringLiteral("Vols esborrar «") + term.name + QStringLiteral("»?"),
                                    true, termDeleteMessage(catalan(), usage));
        const bool confirmed = co_await asking;
        if (!confirmed || !self)
            co_return;
        auto deleting =
            scope.database().run([id = term.id](Db& db) { SettingsRepository::deleteTerm(db, id); });
        co_await deleting;
        // Done after the deletion has succeeded, so a failed one leaves the selection alone. It
        // goes through the scope and outside the check of `self`, because the deleted term must be
        // forgotten even if the page has closed meanwhile.
        scope.selectedTerms().forget(term.id);
        if (self)
            showSnack(this, QStringLiteral("S'ha esborrat el trimestre"));
    } catch (...) {
        if (self)
            showSnack(this,
                      catalan().settingsActionFailed(friendlyError(std::current_exception(), catalan())));
    }
}

// Plans the default dates for the current school year, applies the plan and offers to undo it.
// Closing the page during the first read doesn't stop the plan from being applied; only the
// messages, and with them the offer to undo, are left out.
QCoro::Task<void> TermsScreen::applyDefaults() {
    QPointer<TermsScreen> self(this);
    AppScope& scope = m_scope;
    // Read once, so that the plan and the label in the message speak of the same school year even
    // if time moves on during the waits.
    const QDateTime now = scope.clock() ? scope.clock()() : QDateTime::currentDateTime();
    const QString label = schoolYearLabel(now);
    try {
        // Read from the database rather than from loadedTerms, whose empty list could also mean
        // "not loaded yet".
        auto reading = scope.database().run([](Db& db) { return SettingsRepository::getTerms(db); });
        const QList<Term> terms = co_await reading;
        const DefaultTermsPlan plan = planDefaultTermDates(terms, now);
        // No dates to change: nothing is written, and there is nothing to undo.
        if (plan.isEmpty()) {
            if (self)
                showSnack(this, QStringLiteral("Els trimestres ja tenen les dates per defecte"));
            co_return;
        }
        auto applying = applyDefaultTermsPlan(scope.database(), plan);
        const DefaultTermsUndo undo = co_await applying;
        if (!self)
            co_return;
        // The undo holds the messenger and not the page, so it can still run and report after the
        // page has closed. Being a QPointer, the messenger may itself be gone by then, which is
        // why it is tested before use.
        QPointer<SnackMessenger> messenger = SnackMessenger::of(this);
        // The undo takes the database of its moment: a retry may have replaced this one.
        AppScope* owner = &scope;
        AsyncAction undoing = [owner, undo, messenger]() -> QCoro::Task<void> {
            auto running = undoDefaultTermsPlan(owner->database(), undo);
            const DefaultTermsUndoKept kept = co_await running;
            // A complete undo gives no message; text appears just when something was left in
            // place.
            if (const auto message = termsDefaultsUndoKept(kept); message && messenger)
                showSnackOn(messenger, *message);
        };
        showSnack(this, catalan().termsDefaultsDone(label), undoActionOn(messenger, catalan(), undoing));
    } catch (...) {
        if (self)
            showSnack(this,
                      catalan().settingsActionFailed(friendlyError(std::current_exception(), catalan())));
    }
}

} // namespace brevalo
