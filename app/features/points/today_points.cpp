/*
 * Shows one group's points of the current day as rows that can be deleted by drag or button and
 * brought back from the snack bar. The list watches three live values (points, students, reasons),
 * and a change in one of them rebuilds the whole body below a header that stays. A row only
 * signals that it wants to be deleted; the list hides the point's id, starts the database write
 * and then offers undo or shows the failure. The set of hidden ids is what keeps the rows and the
 * pending writes in step, so each rebuild filters by it. When the day changes, the list moves its
 * points watch to the new day.
 */
#include "features/points/today_points.h"

#include "base/format.h"
#include "base/text.h"
#include "data/app_database.h"
#include "data/repositories/points_actions.h"
#include "data/repositories/points_repository.h"
#include "domain/day_format.h"
#include "domain/points.h"
#include "features/points/points_widgets.h"
#include "features/students/students_tab_views.h"
#include "l10n/app_localizations.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/open_dialog.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/score_badge.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/sheet_scroll.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/symbols.h"
#include "ui/widgets/wrapped_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// The placeholder of a student who is no longer in the group.
class MissingAvatar : public QWidget {
public:
    explicit MissingAvatar(QWidget* parent) : QWidget(parent) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& theme = currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.scheme.surfaceContainerHighest);
        p.drawEllipse(QRectF(rect()));
        // The 24 pixel symbol starts at 8 on both axes, which centres it in the fixed 40 pixel
        // circle (8 + 24 + 8).
        paintSymbol(&p, QStringLiteral("person_outline"), QRectF(8, 8, 24, 24),
                    theme.scheme.onSurfaceVariant);
    }
};

} // namespace

// ---- header -----------------------------------------------------------------------------------------

TodayPointsHeader::TodayPointsHeader(AppScope& scope, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("today-points-header"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 4, 16, 8);
    column->setSpacing(2);
    column->addWidget(textLabel(QStringLiteral("Punts d'avui"),
                                {.style = &TextStyles::titleLarge, .wrap = false}, this,
                                QStringLiteral("today-points-title")));
    // The first text comes from the current value, because the signal connected below only reports
    // later changes of day.
    m_date = textLabel(formatDayLong(scope.today().value()), {.color = &ColorScheme::onSurfaceVariant}, this,
                       QStringLiteral("today-points-date"));
    column->addWidget(m_date);
    connect(&scope.today(), &TodayNotifier::changed, this,
            [this](const QString& day) { m_date->setText(formatDayLong(day)); });
}

QString TodayPointsHeader::dateText() const {
    return m_date->text();
}

// ---- one row ----------------------------------------------------------------------------------------

TodayPointRow::TodayPointRow(AppScope& scope, const PointEvent& point, const std::optional<Student>& student,
                             const QString& emoji, QWidget* parent)
    : QWidget(parent), m_point(point) {
    const AppTheme& theme = currentTheme();
    setObjectName(QStringLiteral("points-today-dismiss-%1").arg(point.id));
    // The content is a plain child without a layout around it, because placeContent moves it by
    // hand during a drag. The size methods therefore have to ask the content themselves.
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("points-today-%1").arg(point.id));
    m_content->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(12);
    if (student)
        row->addWidget(liveStudentAvatar(scope, *student, 20, m_content));
    else
        row->addWidget(new MissingAvatar(m_content));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    // Without a student the title stays empty and the placeholder avatar marks the row; the
    // reason, time and value still come from the point itself.
    m_title = new ElidedLabel(student ? fullName(*student) : QString(), m_content);
    m_title->setObjectName(QStringLiteral("points-today-title"));
    m_title->setFont(theme.text.bodyLarge);
    texts->addWidget(m_title);
    m_subtitle = new TwoLineLabel(
        reasonText(emoji, point.label) + QStringLiteral(" · ") + formatPointTime(point.createdAt), m_content);
    m_subtitle->setObjectName(QStringLiteral("points-today-subtitle"));
    m_subtitle->setFont(theme.text.bodyMedium);
    setThemeTextColor(m_subtitle, &ColorScheme::onSurfaceVariant);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    row->addWidget(new PointsBadge(point.value, false, m_content));
    auto* remove = new QToolButton(m_content);
    remove->setObjectName(QStringLiteral("points-today-delete-%1").arg(point.id));
    remove->setIcon(symbolIcon(QStringLiteral("delete_outline"), &ColorScheme::onSurfaceVariant, 24));
    remove->setToolTip(QStringLiteral("Esborra el punt"));
    remove->setAccessibleName(QStringLiteral("Esborra el punt"));
    remove->setAutoRaise(true);
    remove->setMinimumSize(48, 48);
    remove->setCursor(Qt::PointingHandCursor);
    connect(remove, &QToolButton::clicked, this, &TodayPointRow::deleteRequested);
    row->addWidget(remove);
    // The transparent window colour lets what the row paints behind the content show through it.
    QPalette palette = m_content->palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    m_content->setPalette(palette);
}

QString TodayPointRow::title() const {
    return m_title->text();
}

QString TodayPointRow::subtitle() const {
    return m_subtitle->fullText();
}

QSize TodayPointRow::sizeHint() const {
    return m_content->sizeHint();
}

bool TodayPointRow::hasHeightForWidth() const {
    return m_content->hasHeightForWidth();
}

// The subtitle can take a second line on a narrow row, so the height is worked out from the
// content at the given width and not from the size hint.
int TodayPointRow::heightForWidth(int width) const {
    return m_content->heightForWidth(width);
}

void TodayPointRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeContent();
}

// The content keeps the full width and only slides: an offset of 120 puts its left edge at -120
// and uncovers 120 pixels at the end edge. The repaint is needed because the row's own background
// depends on the offset.
void TodayPointRow::placeContent() {
    m_content->setGeometry(-m_offset, 0, width(), height());
    update();
}

// Only the left button records a start position. While it is empty, the move and release handlers
// do nothing, so a drag with another button cannot delete the point.
void TodayPointRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_pressX = int(event->position().x());
    QWidget::mousePressEvent(event);
}

// The offset is the distance from the press, kept between 0 and the row's width. A press at 300
// moved to 180 gives 120; moved to 350 it would give -50, which becomes 0.
void TodayPointRow::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressX)
        return;
    // Only towards the start: a drag the other way leaves the row in place.
    m_offset = std::clamp(*m_pressX - int(event->position().x()), 0, width());
    placeContent();
}

void TodayPointRow::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressX)
        return;
    // The press is forgotten before the signal goes out, so the next move without a press cannot
    // drag the row again.
    m_pressX.reset();
    // The drag has to pass 40 % of the width: in a row 400 wide, 160 springs back and 161 deletes.
    // A dismissed row stays fully slid out until the list rebuilds without it.
    const bool dismissed = m_offset > width() * 0.4;
    m_offset = dismissed ? width() : 0;
    placeContent();
    // The list reacts by replacing its body, and this row with it, while this handler is still
    // running. That works because the old body goes through deleteLater, so the row still exists
    // for the base class call below.
    if (dismissed)
        Q_EMIT deleteRequested();
    QWidget::mouseReleaseEvent(event);
}

void TodayPointRow::paintEvent(QPaintEvent*) {
    if (m_offset <= 0)
        return;
    const QColor color = pointsColorOf(-1);
    QPainter p(this);
    p.fillRect(rect(), withAlpha(color, 0.15));
    // The symbol is 24 wide with 24 of margin at the end edge, and centred in height: a row of 400
    // by 64 puts it at 352, 20.
    paintSymbol(&p, QStringLiteral("delete"), QRectF(width() - 24 - 24, (height() - 24) / 2.0, 24, 24),
                color);
}

// ---- the list ---------------------------------------------------------------------------------------

TodayPointsList::TodayPointsList(AppScope& scope, qint64 groupId, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_groupId(groupId) {
    setObjectName(QStringLiteral("today-points"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = seeThroughScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("today-points-scroll"));
    auto* content = new QWidget();
    content->setAutoFillBackground(false);
    m_layout = new QVBoxLayout(content);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The header sits in the outer layout and not in the body, so rebuilds leave it alone.
    m_layout->addWidget(new TodayPointsHeader(scope, content));
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll);

    m_students = scope.watch<StudentsValue>(groupId);
    m_reasons = scope.watch<PointReasonsValue>(true);
    // These two can signal before follow has set the points watch; rebuild returns early in that
    // case. The watch for points is connected in follow because it is replaced with the day.
    connect(m_students.get(), &LiveBase::changed, this, &TodayPointsList::rebuild);
    connect(m_reasons.get(), &LiveBase::changed, this, &TodayPointsList::rebuild);
    connect(&scope.today(), &TodayNotifier::changed, this, &TodayPointsList::follow);
    follow();
}

// Called once from the constructor and again on each change of day. If the day is the one already
// watched it keeps the watch, so the rows are not rebuilt for nothing.
void TodayPointsList::follow() {
    const QString day = m_scope.today().value();
    if (m_points && day == m_day)
        return;
    m_day = day;
    // The old watch is disconnected before its handle is replaced, so that points of the previous
    // day can no longer trigger a rebuild.
    if (m_points)
        disconnect(m_points.get(), nullptr, this, nullptr);
    // The range has the same day at both ends, which narrows it to that single day.
    m_points = m_scope.watch<GroupPointsInRangeValue>({m_groupId, day, day});
    connect(m_points.get(), &LiveBase::changed, this, &TodayPointsList::rebuild);
    rebuild();
}

// Looks only in the current body, so a row of a replaced body that still waits for its deletion is
// not found. The result is null for a hidden or unknown point, and while the list shows the
// spinner or an error.
TodayPointRow* TodayPointsList::row(qint64 pointId) const {
    return m_body ? m_body->findChild<TodayPointRow*>(QStringLiteral("points-today-dismiss-%1").arg(pointId))
                  : nullptr;
}

void TodayPointsList::rebuild() {
    if (!m_points)
        return;
    // A point deleted from its button: the focus goes to the point that took its place.
    m_focus.before(m_body);
    buildBody();
    m_focus.after(m_body);
}

void TodayPointsList::buildBody() {
    // The old body may contain the row whose signal led here, so it is hidden at once but
    // destroyed later from the event loop. Being hidden, it takes no room in the layout next to
    // the new one.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    auto* body = new QWidget(m_scroll->widget());
    m_body = body;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const AppLocalizations& l10n = AppLocalizations::of(this);
    // The error is tested first, so it is shown even if a value is there as well.
    if (m_points->hasError()) {
        auto* failed =
            new EmptyState(AppIcon::error, QStringLiteral("Alguna cosa no ha anat bé"),
                           l10n.commonErrorDetail(pointsFailureText(m_points->error(), l10n)), nullptr, body);
        failed->setObjectName(QStringLiteral("today-points-error"));
        column->addWidget(failed, 1);
    } else if (!m_points->hasValue()) {
        column->addStretch(1);
        column->addWidget(new Spinner(body), 0, Qt::AlignCenter);
        column->addStretch(1);
    } else {
        // Students and reasons may still be loading when the points arrive. Rows then appear with
        // the placeholder and without emoji, and the rebuild on their change fills them in.
        QHash<qint64, Student> students;
        for (const Student& s : m_students->valueOr({}))
            students.insert(s.id, s);
        QHash<qint64, QString> emojis;
        for (const PointReason& r : m_reasons->valueOr({}))
            emojis.insert(r.id, r.emoji);
        int shown = 0;
        for (const PointEvent& point : *m_points->value()) {
            if (m_hidden.contains(point.id))
                continue;
            std::optional<Student> student;
            if (auto it = students.constFind(point.studentId); it != students.constEnd())
                student = *it;
            // A point without a reason id, or with one that is not among the watched reasons, gets
            // an empty emoji; its label is stored in the point.
            const QString emoji = point.reasonId ? emojis.value(*point.reasonId) : QString();
            auto* row = new TodayPointRow(m_scope, point, student, emoji, body);
            const QString name = student ? fullName(*student) : QString();
            // Point and name are captured by value, because the row and the student table are gone
            // by the time the write finishes.
            connect(row, &TodayPointRow::deleteRequested, this,
                    [this, point, name] { runDetached(deletePoint(point, name)); });
            column->addWidget(row);
            ++shown;
        }
        // Counts the rows really shown, not the loaded points: with a single point that has just
        // been hidden, the empty state appears before the database has answered.
        if (shown == 0) {
            auto* empty = new EmptyState(
                AppIcon::history, QStringLiteral("Avui encara no has donat cap punt"),
                QStringLiteral(
                    "Els punts que donis avui sortiran aquí i, si t'equivoques, els podràs esborrar."),
                nullptr, body);
            empty->setObjectName(QStringLiteral("today-points-empty"));
            column->addWidget(empty, 1);
        } else {
            column->addSpacing(24);
            column->addStretch(1);
        }
    }
    m_layout->addWidget(body, 1);
}

// The arguments are taken by value because the coroutine outlives the row that started it. After
// the wait the list itself may be gone, so everything needed later is held in locals and `self` is
// tested before members are used.
QCoro::Task<void> TodayPointsList::deletePoint(PointEvent point, QString studentName) {
    QPointer<TodayPointsList> self(this);
    const AppLocalizations* l10n = &AppLocalizations::of(this);
    AppScope* scope = &m_scope;
    // Hiding comes before the write, so the row disappears without waiting for it. After a success
    // the id stays in the set, which keeps the point out even if a rebuild still sees the old
    // value; undo and failure take it out again.
    m_hidden.insert(point.id);
    rebuild();
    QPointer<SnackMessenger> messenger = messengerOf(this);
    const qint64 id = point.id;
    QFuture<void> write = scope->database().run([id](Db& db) { PointsRepository::deletePoint(db, id); });
    const WriteOutcome<void> outcome = co_await awaitWrite(this, write);
    if (!self)
        co_return;
    if (outcome.failure) {
        showPointsSnackOn(messenger, l10n->pointsDeleteError(pointsFailureText(outcome.failure, *l10n)));
        // The row comes back after the next frame.
        QTimer::singleShot(0, this, [self, id] {
            if (!self)
                return;
            self->m_hidden.remove(id);
            self->rebuild();
        });
        co_return;
    }
    const QString text = l10n->pointsDeletedSnack(formatPoints(point.value), point.label, studentName);
    // Undo may be pressed after the list is gone: the list is updated only if it still exists, but
    // the point is restored in both cases.
    showPointsSnackOn(messenger, text, [self, scope, messenger, l10n, point] {
        if (self) {
            self->m_hidden.remove(point.id);
            self->rebuild();
        }
        // The inner lambda captures nothing and gets its values as parameters. Parameters are
        // copied into the coroutine's frame, while captures would die with the temporary lambda at
        // the first suspension.
        runDetached([](AppScope* s, QPointer<SnackMessenger> m, const AppLocalizations* c,
                       PointEvent deleted) -> QCoro::Task<void> {
            QFuture<bool> restore = PointsActions::restorePoint(s->database(), deleted);
            const WriteOutcome<bool> restored = co_await awaitWrite(&s->database(), restore);
            if (restored.failure && m)
                showPointsSnackOn(m, c->pointsSaveError(pointsFailureText(restored.failure, *c)));
        }(scope, messenger, l10n, point));
    });
}

QCoro::Task<void> showTodayPointsSheet(QWidget* context, AppScope& scope, qint64 groupId) {
    BottomSheet::Options options;
    options.initialFraction = 0.6;
    options.minFraction = 0.3;
    options.maxFraction = 0.95;
    options.ownMessenger = true;
    // The sheet is held weakly because its window can destroy it while the dialog is open; it is
    // deleted here only if it still exists after the wait.
    QPointer<BottomSheet> sheet = new BottomSheet(context, options);
    sheet->setObjectName(QStringLiteral("today-points-sheet"));
    sheet->setWindowTitle(QStringLiteral("Punts d'avui"));
    sheet->contentLayout()->addWidget(new TodayPointsList(scope, groupId, sheet->panel()));
    co_await openDialog(sheet);
    if (sheet)
        sheet->deleteLater();
}

} // namespace brevalo
