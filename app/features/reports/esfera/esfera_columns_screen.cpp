/*
 * Edits the list of export columns of one group in a full page. Moves, removals and form results
 * change m_working, and rebuild() then makes the scrolled cards anew from it; nothing reaches the
 * database until save() or resetToDefault() hands over to write(). That stores the list in one
 * transaction, reports the outcome in a snack and closes the page on success. The back guard
 * compares m_working with m_saved to decide whether to ask, and m_saving both blocks a second
 * write and lets the page close without a question.
 */
#include "features/reports/esfera/esfera_columns_screen.h"

#include "base/while_alive.h"
#include "data/app_database.h"
#include "data/reports/esfera_grades.h"
#include "features/reports/esfera/esfera_column_dialog.h"
#include "features/reports/esfera/esfera_parts.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "state/app_scope.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/form_keys.h"
#include "ui/router.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbols.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// The icon consists of pixmaps already painted in the theme's colours, so it is made again inside
// followTheme rather than set once. The Disabled pixmap matters for the arrows at the two ends of
// the list.
QToolButton* iconButton(const QString& symbol, const QString& tooltip, const QString& objectName,
                        QWidget* parent) {
    QToolButton* button = appBarAction(symbol, tooltip, objectName, parent);
    followTheme(button, [symbol](QWidget* w) {
        const ColorScheme& s = currentTheme().scheme;
        // The toolkit's own greying is hard to tell from the normal ink on a dark theme.
        QColor faded = s.onSurface;
        faded.setAlphaF(0.38);
        QIcon icon;
        icon.addPixmap(symbolIcon(symbol, s.onSurfaceVariant, 24).pixmap(24, 24), QIcon::Normal);
        icon.addPixmap(symbolIcon(symbol, faded, 24).pixmap(24, 24), QIcon::Disabled);
        static_cast<QToolButton*>(w)->setIcon(icon);
    });
    return button;
}

} // namespace

// The result has one entry more than the group has competencies: three competencies give four
// columns, and none at all still gives the subject column. The default list is therefore never
// empty and can be saved as it stands.
QList<EsferaColumnDef> esferaDefaultColumnDefs(const QList<Competency>& competencies, bool primary) {
    QList<EsferaColumnDef> defs;
    for (const Competency& c : competencies)
        defs << EsferaColumnDef{esferaCompetencyLabel(c.code, c.description),
                                EsferaColumnKind::competencies,
                                {esferaCompetencyKey(c)}};
    defs << EsferaColumnDef{esferaSubjectLabel(primary), EsferaColumnKind::subject, {}};
    return defs;
}

// Empty and subject columns have a fixed text and return from the switch; the competencies kind
// leaves it and has its text put together below.
QString esferaColumnSummary(const EsferaColumnDef& def, const QList<Competency>& competencies, bool primary) {
    switch (def.kind) {
    case EsferaColumnKind::empty:
        return QStringLiteral("Buida: el marcador no toca aquesta columna d'esfer@");
    case EsferaColumnKind::subject:
        return esferaSubjectLabel(primary);
    case EsferaColumnKind::competencies:
        break;
    }
    // The loop runs over the group's competencies, not over the keys in the column, so the codes
    // come in the group's order and a key that matches none of them is left out.
    QStringList codes;
    QStringList lines;
    for (const Competency& c : competencies) {
        if (!def.competencies.contains(esferaCompetencyKey(c)))
            continue;
        codes << c.code;
        if (const QString description = c.description.trimmed(); !description.isEmpty())
            lines << c.code + QStringLiteral(" · ") + description;
    }
    // Also reached when the column has keys but none belongs to a competency in the list.
    if (codes.isEmpty())
        return QStringLiteral("Cap competència: va buida");
    // The line with all the codes goes on top, followed by one line for each competency that has a
    // description. With C1 described and C2 not, the first line names "C1, C2" and the second is
    // "C1 · " and its description.
    lines.prepend(catalan().esferaColumnSummaryCompetencies(codes.join(QStringLiteral(", "))));
    return lines.join(QLatin1Char('\n'));
}

EsferaColumnsScreen::EsferaColumnsScreen(AppScope& scope, QList<Competency> competencies,
                                         std::optional<QList<EsferaColumnDef>> defs, ClassGroup group,
                                         bool primary, QWidget* parent)
    : PageScaffold(QString(), false, parent), m_scope(scope), m_competencies(std::move(competencies)),
      m_group(std::move(group)), m_primary(primary), m_hadCustom(defs.has_value()) {
    setObjectName(QStringLiteral("esfera-columns-screen"));
    auto* title = new EsferaTitle(QStringLiteral("Columnes per a esfer@"), this);
    title->setGroupName(m_group.name);
    appBar()->setTitleWidget(title);
    // A group without columns of its own starts from the default ones. Both copies begin equal, so
    // the page is not dirty until something differs, and undoing a change by hand makes it clean
    // again.
    m_saved = defs ? *defs : esferaDefaultColumnDefs(m_competencies, m_primary);
    m_working = m_saved;

    // The cards live in this holder, which takes the spare height. The note and the save button
    // sit below it, outside the scroll area, so they stay in view and survive each rebuild().
    m_contentHolder = new QVBoxLayout();
    m_contentHolder->setContentsMargins(0, 0, 0, 0);
    bodyLayout()->addLayout(m_contentHolder, 1);
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("esfera-columns-bottom"));
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(16, 8, 16, 16);
    bottomLayout->setSpacing(8);
    m_emptyNote = esferaMutedText(QStringLiteral("Afegeix alguna columna."), bottom,
                                  QStringLiteral("esfera-columns-empty"));
    bottomLayout->addWidget(m_emptyNote);
    m_save = pushButton(QStringLiteral("Desa"), {.symbol = QStringLiteral("check")}, bottom,
                        QStringLiteral("esfera-columns-save"));
    bottomLayout->addWidget(m_save);
    bodyLayout()->addWidget(bottom);
    connect(m_save, &QPushButton::clicked, this, [this] { runDetached(save()); });
    setFormSave(this, m_save);

    // The guard holds a QPointer because the router may ask it while the page is going away; a
    // page that is gone lets the navigation through.
    QPointer<EsferaColumnsScreen> self(this);
    Router::setBackGuard(this, [self]() -> QCoro::Task<bool> {
        // The inner lambda is the coroutine and gets the pointer as a parameter, which is copied
        // into the coroutine frame. A capture would live in the lambda object, which is gone once
        // this expression ends.
        return [](QPointer<EsferaColumnsScreen> page) -> QCoro::Task<bool> {
            if (!page)
                co_return true;
            const bool leave = co_await page->mayLeave();
            co_return leave;
        }(self);
    });
    // Has to come last: rebuild() uses m_contentHolder, m_emptyNote and m_save, all created above.
    rebuild();
}

EsferaColumnsScreen::~EsferaColumnsScreen() = default;

// Gives the back guard its answer: true lets the page close. No question is asked when nothing
// changed, nor during a write, which is how the page gets out after a successful one.
QCoro::Task<bool> EsferaColumnsScreen::mayLeave() {
    if (!isDirty() || m_saving)
        co_return true;
    QPointer<EsferaColumnsScreen> self(this);
    const bool leave = co_await confirmDialog(this, QStringLiteral("Surt sense desar"),
                                              QStringLiteral("Vols sortir sense desar?"), false,
                                              QStringLiteral("Es perdran els canvis de les columnes."));
    // The page can be destroyed while the question is open, so self is checked before any member
    // is touched.
    if (!leave || !self)
        co_return false;
    // Dropping the changes makes isDirty() false, so a further call to the guard before the page
    // closes does not ask again.
    m_working = m_saved;
    rebuild();
    co_return true;
}

// Replaces the whole scrolled content with one made from m_working and m_saving. Call it after
// changing either, since the cards, the note and the buttons get their state here. Scroll position
// and focus are read before the old content is hidden and put back once the new one is shown.
void EsferaColumnsScreen::rebuild() {
    KeptPlace place;
    place.take(m_content);
    // Null on the first call, from the constructor. Later calls often come from a click on a
    // button inside this very content, so it is deleted on a later turn of the event loop, when
    // that button's signal handler has returned.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    ScrollColumn page = scrollColumn({.maxWidth = 960, .margins = QMargins(12, 16, 12, 16), .spacing = 12},
                                     this, QStringLiteral("esfera-columns-scroll"));
    QVBoxLayout* column = page.layout;
    column->addWidget(
        textLabel(QStringLiteral("Fes-les iguals que les columnes de nota d'esfer@ d'aquest grup, en el "
                                 "mateix ordre: la primera, a la primera columna de nota; la segona, a "
                                 "la segona, i així."),
                  {.style = &TextStyles::bodyLarge, .bold = true}, page.column,
                  QStringLiteral("esfera-columns-intro")));
    column->addWidget(esferaMutedText(
        QStringLiteral(
            "A cada columna hi pots posar unes competències del grup (la nota és la mitjana de les que en "
            "tenen), la nota de la matèria o res (el marcador no toca aquella columna d'esfer@). Només "
            "canvia el que copia «Passa a esfer@»: les competències i les notes del grup no canvien."),
        page.column));
    for (int i = 0; i < m_working.size(); ++i)
        column->addWidget(columnCard(i, page.column));
    QPushButton* add = pushButton(QStringLiteral("Afegeix una columna"),
                                  {.kind = ButtonKind::outlined, .symbol = QStringLiteral("add")},
                                  page.column, QStringLiteral("esfera-columns-add"));
    connect(add, &QPushButton::clicked, this, [this] { runDetached(edit(std::nullopt)); });
    column->addWidget(add);
    // Fixed at construction: the way back to the defaults is offered to a group that came in with
    // columns of its own, not to one that is just getting its first.
    if (m_hadCustom) {
        QPushButton* reset = pushButton(QStringLiteral("Torna a les columnes de sempre"),
                                        {.kind = ButtonKind::text, .symbol = QStringLiteral("restart_alt")},
                                        page.column, QStringLiteral("esfera-columns-reset"));
        reset->setEnabled(!m_saving);
        connect(reset, &QPushButton::clicked, this, [this] { runDetached(resetToDefault()); });
        column->addWidget(reset, 0, Qt::AlignLeft);
    }
    column->addStretch(1);
    m_content = page.scroll;
    m_contentHolder->addWidget(page.scroll);
    // Shown now, not on the next turn, so the focus can go back into it.
    page.scroll->show();
    // The note and the disabled save button go together: an empty list explains itself and cannot
    // be stored.
    m_emptyNote->setVisible(m_working.isEmpty());
    m_save->setEnabled(!m_saving && !m_working.isEmpty());
    place.restore(m_content);
}

// The handlers capture the position, not the column. That holds because each change to the order
// or length of m_working is followed by rebuild(), which makes new cards with new positions. The
// same position goes into the object names, which move() and remove() use to find a control again.
QWidget* EsferaColumnsScreen::columnCard(int position, QWidget* parent) {
    const EsferaColumnDef& def = m_working[position];
    auto* card = new Card(parent);
    card->setObjectName(QStringLiteral("esfera-custom-%1").arg(position));
    card->contentLayout()->setContentsMargins(0, 4, 4, 4);
    auto* tile = new ListTile(def.name, esferaColumnSummary(def, m_competencies, m_primary), card);
    tile->setObjectName(QStringLiteral("esfera-custom-%1-tile").arg(position));
    // Long competency descriptions wrap instead of widening the page.
    for (auto* label : tile->findChildren<QLabel*>())
        label->setWordWrap(true);
    tile->setLeading(new NumberBadge(position + 1, 32, tile));
    tile->setClickable(true);
    connect(tile, &ListTile::clicked, this, [this, position] { runDetached(edit(position)); });
    auto* actions = new QWidget(tile);
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QString prefix = QStringLiteral("esfera-custom-%1-").arg(position);
    QToolButton* up = iconButton(QStringLiteral("arrow_upward"), QStringLiteral("Puja"),
                                 prefix + QStringLiteral("up"), actions);
    up->setEnabled(position > 0);
    connect(up, &QToolButton::clicked, this, [this, position] { move(position, -1); });
    QToolButton* down = iconButton(QStringLiteral("arrow_downward"), QStringLiteral("Baixa"),
                                   prefix + QStringLiteral("down"), actions);
    // With three columns the last position is 2, so "down" works at 0 and 1. A single column has
    // both arrows disabled.
    down->setEnabled(position < m_working.size() - 1);
    connect(down, &QToolButton::clicked, this, [this, position] { move(position, 1); });
    QToolButton* bin = iconButton(QStringLiteral("delete"), QStringLiteral("Treu"),
                                  prefix + QStringLiteral("remove"), actions);
    connect(bin, &QToolButton::clicked, this, [this, position] { remove(position); });
    row->addWidget(up);
    row->addWidget(down);
    row->addWidget(bin);
    tile->setTrailing(actions);
    card->contentLayout()->addWidget(tile);
    return card;
}

// Steps that would leave the list are ignored, so the call is harmless at either end. Moving
// position 2 by -1 puts the column at 1 and focuses "esfera-custom-1-up". Moving 1 by -1 puts it
// at 0, where "up" is disabled, so its tile gets the focus instead.
void EsferaColumnsScreen::move(int position, int step) {
    const int target = position + step;
    if (position < 0 || position >= m_working.size() || target < 0 || target >= m_working.size())
        return;
    m_working.move(position, target);
    rebuild();
    // The keyboard stays on the column that moved.
    const QString key = QStringLiteral("esfera-custom-%1-%2")
                            .arg(target)
                            .arg(step < 0 ? QStringLiteral("up") : QStringLiteral("down"));
    if (auto* button = m_content->findChild<QToolButton*>(key); button && button->isEnabled())
        button->setFocus(Qt::OtherFocusReason);
    else if (auto* tile = m_content->findChild<QWidget*>(QStringLiteral("esfera-custom-%1-tile").arg(target)))
        tile->setFocus(Qt::OtherFocusReason);
}

void EsferaColumnsScreen::remove(int position) {
    if (position < 0 || position >= m_working.size())
        return;
    m_working.removeAt(position);
    rebuild();
    // The keyboard goes to the column that took its place (or the one now last), else to "add".
    const int next = std::min(position, int(m_working.size()) - 1);
    // With three columns, removing position 2 leaves two and next is min(2, 1) = 1. Removing 0
    // gives 0, the column that moved up. Removing the sole column gives min(0, -1) = -1, which
    // picks the add button.
    const QString name = next >= 0 ? QStringLiteral("esfera-custom-%1-remove").arg(next)
                                   : QStringLiteral("esfera-columns-add");
    QWidget* target = m_content->findChild<QWidget*>(name);
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

// Without a position the form starts blank and its result is added at the end. The change stays in
// m_working until it is saved.
QCoro::Task<void> EsferaColumnsScreen::edit(std::optional<int> position) {
    if (position && (*position < 0 || *position >= m_working.size()))
        co_return;
    QPointer<EsferaColumnsScreen> self(this);
    std::optional<EsferaColumnDef> current;
    if (position)
        current = m_working[*position];
    auto asking = showEsferaColumnDialog(this, current, m_competencies, esferaSubjectLabel(m_primary));
    const std::optional<EsferaColumnDef> result = co_await asking;
    // Cancelling leaves the list as it was. The page may also have closed while the form was open.
    if (!result || !self)
        co_return;
    // The length is compared again because the list can be altered during the wait.
    if (position && *position < m_working.size())
        m_working[*position] = *result;
    else
        m_working << *result;
    rebuild();
}

QCoro::Task<void> EsferaColumnsScreen::save() {
    // The same conditions that disable the button, repeated here because save() is public and can
    // be called without it.
    if (m_saving || m_working.isEmpty())
        co_return;
    co_await write(m_working, QStringLiteral("S'han desat les columnes del grup."));
}

QCoro::Task<void> EsferaColumnsScreen::resetToDefault() {
    if (m_saving)
        co_return;
    // Passes no list at all instead of the default columns, so the group is not given a custom
    // list that merely looks like them. An empty m_working does not matter here.
    co_await write(std::nullopt, QStringLiteral("El grup torna a tenir les columnes de sempre."));
}

// Shared end of save() and resetToDefault(); their checks of m_saving keep two writes from
// overlapping. A failure leaves the page open with m_working intact, ready for another try, while
// success closes it.
QCoro::Task<void> EsferaColumnsScreen::write(std::optional<QList<EsferaColumnDef>> defs, QString message) {
    QPointer<EsferaColumnsScreen> self(this);
    // Looked up before the first wait, while the page still exists to search from; the messenger
    // of the whole app is the fallback.
    SnackMessenger* nearest = SnackMessenger::of(this);
    QPointer<SnackMessenger> messenger = nearest ? nearest : appMessenger();
    // Set before rebuild(), which reads it to disable the save and reset buttons.
    m_saving = true;
    rebuild();
    // Local copies, so the transaction's callback does not read members of a page that may be gone
    // by then.
    const ClassGroup group = m_group;
    const QList<Competency> competencies = m_competencies;
    QFuture<void> writing = m_scope.database().transaction(
        [group, defs, competencies](Db& db) { writeEsferaColumns(db, group, defs, competencies); });
    std::exception_ptr failure;
    bool finished = false;
    try {
        // The snack goes to the messenger taken now, also once the page has closed.
        auto waiting = whileAlive(messenger ? static_cast<QObject*>(messenger.data()) : this, writing);
        finished = co_await waiting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Saving is over, so the buttons come back. The message below is shown even if the page
        // has closed.
        if (self) {
            m_saving = false;
            rebuild();
        }
        const AppLocalizations& l10n = catalan();
        if (messenger)
            showSnackOn(messenger, l10n.esferaColumnsSaveError(friendlyError(FailureRef(failure), l10n)));
        co_return;
    }
    if (!finished)
        co_return;
    if (messenger)
        showSnackOn(messenger, message);
    // After a reset m_saved stays as it was and the page may still count as dirty; m_saving, left
    // true, is what lets it close then.
    if (!self)
        co_return;
    // Clean now, and still saving until the page has closed, so the leave guard lets it go.
    if (defs)
        m_saved = m_working;
    popAfterFrame();
}

// Waits one turn of the event loop, then pops only if this page is still on top, so that a page
// the user has since moved to is not closed in its place.
void EsferaColumnsScreen::popAfterFrame() {
    QPointer<EsferaColumnsScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        Router* router = Router::of(self);
        if (router && router->topPage() == self.data())
            router->pop();
    });
}

QCoro::Task<void> openEsferaColumnsEditor(QWidget* context, AppScope& scope, QList<Competency> competencies,
                                          std::optional<QList<EsferaColumnDef>> defs, ClassGroup group,
                                          bool primary) {
    // Without a router there is nowhere to push the page, and the task completes at once.
    Router* router = Router::of(context);
    if (!router)
        co_return;
    auto pushing = router->pushPage(
        new EsferaColumnsScreen(scope, std::move(competencies), std::move(defs), std::move(group), primary));
    co_await pushing;
}

} // namespace brevalo
