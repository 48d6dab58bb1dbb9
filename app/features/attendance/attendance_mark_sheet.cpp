/*
 * Lets a teacher set, justify, annotate or remove one student's mark for one day and list, in a
 * sheet at the bottom of the window. The controls follow the watched records: a click writes to
 * the database, and the changed records come back through rebuild, which sets the controls from
 * them. The note is different, as it stays in the field until Enter, the "Fet" button or closing
 * stores it; m_editedRecordId and m_savedNote tell whether there is something to write. Writes go
 * through run, which shows a failure in the sheet, except for a note written while closing or
 * hiding, whose failure goes to the page's messenger. showAttendanceMarkSheet opens the sheet and
 * gives its caller the removed mark, if there is one.
 */
#include "features/attendance/attendance_mark_sheet.h"

#include "base/while_alive.h"
#include "data/app_database.h"
#include "data/repositories/attendance_repository.h"
#include "features/attendance/attendance_style.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "state/shared_values.h"
#include "ui/desktop_conventions.h"
#include "ui/dialog_host.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/form_keys.h"
#include "ui/open_dialog.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/card.h"
#include "ui/widgets/score_badge.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/sheet_scroll.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/symbols.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brevalo {

namespace {

constexpr int kMarkSheetMaxWidth = 640;
// Width of the whole row from which its segments show icons; each of the three then has about 126.
constexpr int kIconsFrom = 380;
// The field's limit and the counter share this number, so a note of 12 characters reads "12/200".
constexpr int kNoteMax = 200;

// One segment of the status choice: its label, with the status icon when there is room.
class MarkSegment : public QAbstractButton {
public:
    MarkSegment(AttendanceStatus status, QWidget* parent) : QAbstractButton(parent), m_status(status) {
        setText(attendanceLabel(status));
        setAccessibleName(text());
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(48);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Qt calls this on a click to flip the checked state. Left empty, a click only emits
    // clicked(), and a failed write leaves the stored mark lit.
    void nextCheckState() override {} // the live data decides
    void setShowIcon(bool show) {
        m_icon = show;
        update();
    }
    bool showsIcon() const { return m_icon; }
    QSize sizeHint() const override { return QSize(96, 48); }
    QSize minimumSizeHint() const override { return QSize(48, 48); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& theme = currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const int index = int(m_status);
        paintAttendanceSegment(p, box, box.height() / 2, index, m_status, isChecked(), underMouse(),
                               hasFocus());
        const QColor ink = isChecked() ? attendanceOnColor(m_status) : theme.scheme.onSurface;
        QFont f = theme.text.labelLarge;
        p.setFont(f);
        const QFontMetrics fm(f);
        const int iconSize = m_icon ? 18 : 0;
        const int gap = m_icon ? 8 : 0;
        // Icon, gap and label are centred as one block. At a width of 200 with the icon, the label
        // may take 200 - 16 - 18 - 8 = 158; a label of 50 makes a block of 76, which starts at x =
        // 62. Without the icon both its size and the gap count as 0.
        const int room = width() - 16 - iconSize - gap;
        const QString label = fm.elidedText(text(), Qt::ElideRight, room);
        const int total = iconSize + gap + fm.horizontalAdvance(label);
        const int x = (width() - total) / 2;
        if (m_icon)
            paintSymbol(&p, attendanceSymbol(m_status),
                        QRectF(x, (height() - iconSize) / 2.0, iconSize, iconSize), ink);
        p.setPen(ink);
        p.drawText(QRect(x + iconSize + gap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    }

private:
    AttendanceStatus m_status;
    bool m_icon = true;
};

} // namespace

// Unlike the segments, this button keeps Qt's own toggling, so a click moves the thumb at once and
// setJustified has to put it back if the write fails.
SwitchToggle::SwitchToggle(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(52, 32);
}

void SwitchToggle::paintEvent(QPaintEvent*) {
    const ColorScheme& s = currentTheme().scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    // From 52 by 32 the track becomes 50 by 30, with a radius of 15. The thumb's centre lies 15 in
    // from the right end when on and from the left end when off, and its radius goes from 8 to 12,
    // so the state can be told without colour.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    QColor trackFill = on ? s.primary : s.surfaceContainerHighest;
    QColor thumb = on ? s.onPrimary : s.outline;
    if (!isEnabled()) {
        trackFill = withAlpha(s.onSurface, on ? 0.12 : 0.06);
        thumb = withAlpha(s.onSurface, 0.38);
    }
    painter.setPen(on ? Qt::NoPen : QPen(isEnabled() ? s.outline : withAlpha(s.onSurface, 0.12), 2));
    painter.setBrush(trackFill);
    painter.drawRoundedRect(track.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(thumb);
    painter.drawEllipse(QPointF(on ? track.right() - radius : track.left() + radius, track.center().y()),
                        on ? 12 : 8, on ? 12 : 8);
    if (hasFocus()) {
        painter.setPen(QPen(s.primary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
}

AttendanceMarkSheet::AttendanceMarkSheet(AppScope& scope, qint64 groupId, const QString& day,
                                         const Student& student, qint64 session, bool twoSessions,
                                         SnackMessenger* messenger, QWidget* parent)
    : QDialog(parent), m_messenger(messenger), m_scope(scope), m_groupId(groupId), m_day(day),
      m_student(student), m_session(session), m_twoSessions(twoSessions),
      m_records(
          scope.watch<AttendanceDayRecordsValue>(AttendanceDayRecordsValue::Key{groupId, day, session})) {
    setObjectName(QStringLiteral("attendance-mark-sheet"));
    setWindowTitle(fullName(student));
    setModal(true);
    setWindowFlag(Qt::FramelessWindowHint, true);
    // With no frame and a translucent background, only what paintEvent draws is seen behind the
    // content.
    setAttribute(Qt::WA_TranslucentBackground, true);
    // In the window, over a dimmed page; a window of its own only where there is no dialog root.
    markAsBottomSheet(this);
    setMaximumWidth(kMarkSheetMaxWidth);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = seeThroughScrollArea(this);
    outer->addWidget(scroll);
    m_content = new QWidget();
    m_content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(24, 12, 24, 16);
    column->setSpacing(0);
    auto* handle = new QWidget(m_content);
    handle->setFixedSize(32, 4);
    handle->setAutoFillBackground(true);
    setThemeBackground(handle, &ColorScheme::outlineVariant);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    // Header: avatar, name and the day (and list).
    auto* header = new QHBoxLayout();
    header->setSpacing(16);
    header->addWidget(new StudentAvatar(student.id, student.firstName, student.lastName, 26, m_content));
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    auto* name = textLabel(fullName(student), {.style = &TextStyles::titleLarge}, m_content,
                           QStringLiteral("attendance-sheet-name"));
    // Room for two lines of the name and 2 more: a line spacing of 28 gives 58. A longer name
    // can't push the controls down.
    name->setMaximumHeight(2 * QFontMetrics(name->font()).lineSpacing() + 2);
    names->addWidget(name);
    m_dayLine =
        textLabel(QString(), {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant},
                  m_content, QStringLiteral("attendance-sheet-day"));
    names->addWidget(m_dayLine);
    header->addLayout(names, 1);
    column->addLayout(header);
    column->addSpacing(16);

    m_segmentRow = new QWidget(m_content);
    m_segmentRow->setObjectName(QStringLiteral("attendance-sheet-status"));
    auto* segments = new QHBoxLayout(m_segmentRow);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    choiceGroup(m_segmentRow);
    // Indexed by the numeric value of the status, as is m_segments, so present, absent and late
    // must stay 0, 1 and 2. rebuild and focusCurrentMark rely on the same numbers.
    const char* keys[] = {"present", "absent", "late"};
    for (AttendanceStatus status : enumValues<AttendanceStatus>()) {
        auto* segment = new MarkSegment(status, m_segmentRow);
        segment->setObjectName(QStringLiteral("attendance-sheet-") + QLatin1String(keys[int(status)]));
        connect(segment, &QAbstractButton::clicked, this, [this, status] { runDetached(setStatus(status)); });
        segments->addWidget(segment, 1);
        m_segments[int(status)] = segment;
    }
    // The width of this row, not that of the sheet, decides if the icons fit, so eventFilter
    // watches its resizes.
    m_segmentRow->installEventFilter(this);
    column->addWidget(m_segmentRow);
    column->addSpacing(8);

    auto* switchRow = new QHBoxLayout();
    switchRow->setSpacing(16);
    auto* switchTexts = new QVBoxLayout();
    switchTexts->setSpacing(2);
    m_switchTitle = textLabel(QString(), {.style = &TextStyles::bodyLarge}, m_content,
                              QStringLiteral("attendance-sheet-justified-title"));
    switchTexts->addWidget(m_switchTitle);
    m_switchSubtitle = textLabel(QStringLiteral("Només per a faltes i retards"),
                                 {.style = &TextStyles::bodyMedium, .color = &ColorScheme::onSurfaceVariant},
                                 m_content, QStringLiteral("attendance-sheet-justified-subtitle"));
    switchTexts->addWidget(m_switchSubtitle);
    switchRow->addLayout(switchTexts, 1);
    m_switch = new SwitchToggle(m_content);
    m_switch->setObjectName(QStringLiteral("attendance-sheet-justified"));
    // clicked comes from the user only. toggled would also fire when rebuild sets the switch, and
    // a live update would then cause a write.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { runDetached(setJustified(on)); });
    switchRow->addWidget(m_switch, 0, Qt::AlignVCenter);
    auto* switchBox = new QWidget(m_content);
    switchBox->setLayout(switchRow);
    switchRow->setContentsMargins(0, 8, 0, 8);
    column->addWidget(switchBox);
    column->addSpacing(8);

    column->addWidget(textLabel(QStringLiteral("Observació"),
                                {.style = &TextStyles::labelMedium, .color = &ColorScheme::onSurfaceVariant},
                                m_content));
    column->addSpacing(4);
    m_note = new QLineEdit(m_content);
    m_note->setObjectName(QStringLiteral("attendance-note"));
    m_note->setPlaceholderText(QStringLiteral("P. ex.: ha portat el justificant"));
    m_note->setMaxLength(kNoteMax);
    m_note->setMinimumHeight(48);
    m_note->addAction(symbolIcon(QStringLiteral("sticky_note_2"), &ColorScheme::onSurfaceVariant, 20),
                      QLineEdit::LeadingPosition);
    m_note->setAccessibleName(QStringLiteral("Observació"));
    connect(m_note, &QLineEdit::returnPressed, this, [this] { runDetached(submitNote()); });
    column->addWidget(m_note);
    auto* under = new QHBoxLayout();
    m_noteHelp = textLabel(QStringLiteral("Marca primer l'assistència per poder-hi afegir una observació."),
                           {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant},
                           m_content, QStringLiteral("attendance-note-help"));
    m_noteHelp->setMaximumHeight(2 * QFontMetrics(m_noteHelp->font()).lineSpacing() + 2);
    under->addWidget(m_noteHelp, 1);
    m_counter = textLabel(
        QString(), {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant, .wrap = false},
        m_content, QStringLiteral("attendance-note-counter"));
    under->addWidget(m_counter, 0, Qt::AlignTop | Qt::AlignRight);
    column->addSpacing(4);
    column->addLayout(under);
    connect(m_note, &QLineEdit::textChanged, this,
            [this] { m_counter->setText(QStringLiteral("%1/%2").arg(m_note->text().size()).arg(kNoteMax)); });

    m_errorLine = textLabel(QString(), {.style = &TextStyles::bodySmall, .color = &ColorScheme::error},
                            m_content, QStringLiteral("attendance-sheet-error"));
    m_errorLine->setAccessibleDescription(QStringLiteral("live"));
    m_errorLine->hide();
    column->addSpacing(4);
    column->addWidget(m_errorLine);
    column->addSpacing(8);

    auto* buttons = new QHBoxLayout();
    m_remove = pushButton(QStringLiteral("Treu la marca"),
                          {.kind = ButtonKind::text,
                           .symbol = QStringLiteral("remove_circle_outline"),
                           .ink = &ColorScheme::error},
                          m_content, QStringLiteral("attendance-sheet-remove"));
    m_remove->setMinimumSize(48, 48);
    m_remove->setAutoDefault(false); // Enter in the note saves it, it never removes the mark
    connect(m_remove, &QPushButton::clicked, this, [this] { runDetached(removeMark()); });
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    m_done = pushButton(QStringLiteral("Fet"), {}, m_content, QStringLiteral("attendance-sheet-done"));
    m_done->setMinimumSize(96, 48);
    m_done->setAutoDefault(false);
    connect(m_done, &QPushButton::clicked, this, [this] { runDetached(finish()); });
    setFormSave(this, m_done);
    buttons->addWidget(m_done);
    column->addLayout(buttons);
    scroll->setWidget(m_content);

    // Connected last, because rebuild touches the widgets made above. Today's date is followed
    // too, since the day line is made from it.
    connect(m_records.get(), &LiveBase::changed, this, &AttendanceMarkSheet::rebuild);
    connect(&m_scope.today(), &TodayNotifier::changed, this, &AttendanceMarkSheet::rebuild);
    rebuild();
}

AttendanceMarkSheet::~AttendanceMarkSheet() = default;

// Gives a copy, which callers can keep across a co_await while the live map changes. Not loaded,
// failed and unmarked all come out as none, so the methods that change an existing mark return
// early in each of these cases.
std::optional<AttendanceRecord> AttendanceMarkSheet::currentRow() const {
    if (!m_records->hasValue() || m_records->hasError())
        return std::nullopt;
    const auto it = m_records->value()->constFind(m_student.id);
    if (it == m_records->value()->constEnd())
        return std::nullopt;
    return *it;
}

QString AttendanceMarkSheet::dayLine() const {
    return m_dayLine->text();
}

QString AttendanceMarkSheet::errorText() const {
    return m_error.value_or(QString());
}

QString AttendanceMarkSheet::justifiedTitle() const {
    return m_switchTitle->text();
}

bool AttendanceMarkSheet::segmentsShowIcons() const {
    return static_cast<MarkSegment*>(m_segments[0])->showsIcon();
}

void AttendanceMarkSheet::syncNote(const std::optional<AttendanceRecord>& row) {
    if (!row) {
        // Forgetting the id is enough to stop a write, as saveNote and writeNote both need it. The
        // next mark to appear has an id that differs from none, so its note then fills the field.
        m_editedRecordId.reset();
        return;
    }
    // Text being typed into the same mark is never replaced by a live update.
    if (m_editedRecordId == row->id)
        return;
    // The id says which mark the field belongs to, and m_savedNote what is taken as stored for it.
    // If mark 7 arrives and later arrives again with another note, the second update stops above
    // and the typed text stays.
    m_editedRecordId = row->id;
    m_savedNote = row->note;
    m_note->setText(row->note);
}

// Brings the controls in line with the current row. It reads everything afresh and writes nothing
// to the database, so it can be repeated freely. The note comes first because the counter further
// down reads the field.
void AttendanceMarkSheet::rebuild() {
    const std::optional<AttendanceRecord> row = currentRow();
    syncNote(row);
    QString line = attendanceDayLabel(catalan(), m_day, m_scope.today().value());
    if (m_twoSessions)
        line += QStringLiteral(" · ") + attendanceSessionLabel(m_session);
    m_dayLine->setText(line);
    // -1 equals no index, so an unmarked student has no segment checked.
    const int selected = row ? int(row->status) : -1;
    for (int i = 0; i < 3; ++i)
        m_segments[i]->setChecked(selected == i);
    // Only an absence or a late mark can be justified. For a present mark the switch is off and
    // disabled, even if its row carries the flag.
    const bool excusable = row && row->status != AttendanceStatus::present;
    m_switchTitle->setText(catalan().attendanceJustified(row ? enumName(row->status) : QString()));
    m_switchSubtitle->setVisible(!excusable);
    m_switch->setEnabled(excusable);
    m_switch->setChecked(excusable && row->justified);
    m_switch->setAccessibleName(m_switchTitle->text());
    m_note->setEnabled(row.has_value());
    m_noteHelp->setVisible(!row);
    // textChanged doesn't fire when an empty field stays empty, so without this line the counter
    // would have no text for an unmarked student.
    m_counter->setText(QStringLiteral("%1/%2").arg(m_note->text().size()).arg(kNoteMax));
    m_remove->setEnabled(row.has_value());
    m_errorLine->setVisible(m_error.has_value());
    m_errorLine->setText(m_error.value_or(QString()));
    // The subtitle, help and error lines come and go, which changes the height, so a sheet on
    // screen is placed again.
    if (isVisible())
        placeOnWindow();
    focusCurrentMark();
}

void AttendanceMarkSheet::setError(std::optional<QString> text) {
    // The same message again skips the rebuild. That is why setJustified calls rebuild itself
    // after a failure: with the error already showing, nothing else would put the switch back.
    if (m_error == text)
        return;
    m_error = std::move(text);
    rebuild();
}

QCoro::Task<bool> AttendanceMarkSheet::run(std::function<void(Db&)> write) {
    QPointer<AttendanceMarkSheet> self(this);
    std::exception_ptr failure;
    try {
        auto writing = whileAlive(this, m_scope.database().run(std::move(write)));
        co_await writing;
    } catch (...) {
        failure = std::current_exception();
    }
    // The sheet may be deleted during the wait, and then no member may be touched; the caller
    // still learns whether an exception was caught.
    if (!self)
        co_return !failure;
    if (failure) {
        setError(catalan().attendanceSaveError(friendlyError(failure, catalan())));
        co_return false;
    }
    setError(std::nullopt);
    co_return true;
}

QCoro::Task<void> AttendanceMarkSheet::setStatus(AttendanceStatus status) {
    const std::optional<AttendanceRecord> row = currentRow();
    // An unmarked student has no row and so passes this test, and gets a first mark through the
    // same write as a change.
    if (row && row->status == status) {
        // Emptying the choice does nothing.
        rebuild();
        co_return;
    }
    // The write holds copies of these values and not the sheet, because it may run after the sheet
    // has gone.
    const QString day = m_day;
    const qint64 group = m_groupId, session = m_session, student = m_student.id;
    std::function<void(Db&)> write = [=](Db& db) {
        AttendanceRepository::setStatus(db, day, group, session, status, student);
    };
    co_await run(std::move(write));
}

QCoro::Task<void> AttendanceMarkSheet::setJustified(bool justified) {
    const std::optional<AttendanceRecord> row = currentRow();
    if (!row)
        co_return;
    // The id is taken at the click, so the write goes to the mark that was on screen then,
    // whichever row is current later.
    const qint64 id = row->id;
    QPointer<AttendanceMarkSheet> self(this);
    std::function<void(Db&)> write = [=](Db& db) { AttendanceRepository::setJustified(db, id, justified); };
    const bool ok = co_await run(std::move(write));
    if (!ok && self)
        rebuild(); // the switch shows the stored flag again
}

QCoro::Task<bool> AttendanceMarkSheet::saveNote() {
    const QString text = m_note->text().trimmed();
    // True means that nothing is left to save, so a missing mark or an unchanged text also lets
    // finish close the sheet. Spaces at the ends don't count: " flu " against a stored "flu"
    // writes nothing.
    if (!m_editedRecordId || text == m_savedNote)
        co_return true;
    const qint64 id = *m_editedRecordId;
    QPointer<AttendanceMarkSheet> self(this);
    std::function<void(Db&)> write = [=](Db& db) { AttendanceRepository::setNote(db, id, text); };
    const bool ok = co_await run(std::move(write));
    // The mark may have been removed or replaced during the wait. syncNote may then have set
    // m_savedNote for another row, which must not be overwritten.
    if (ok && self && m_editedRecordId == id)
        m_savedNote = text;
    co_return ok;
}

QCoro::Task<void> AttendanceMarkSheet::submitNote() {
    co_await saveNote();
}

QCoro::Task<void> AttendanceMarkSheet::finish() {
    QPointer<AttendanceMarkSheet> self(this);
    const bool ok = co_await saveNote();
    // After a failed save the sheet stays open with the text and the error, ready for another try.
    // After a good one, closing finds the note already stored and writes it again only if the text
    // has changed since.
    if (ok && self)
        accept();
}

QCoro::Task<void> AttendanceMarkSheet::removeMark() {
    std::optional<AttendanceRecord> row = currentRow();
    if (!row)
        co_return;
    // The copy takes the text in the field, saved or not, so the row kept in m_removed also has
    // what was typed last.
    row->note = m_note->text().trimmed();
    const QString day = m_day;
    const qint64 group = m_groupId, session = m_session, student = m_student.id;
    QPointer<AttendanceMarkSheet> self(this);
    std::function<void(Db&)> write = [=](Db& db) {
        AttendanceRepository::setStatus(db, day, group, session, std::nullopt, student);
    };
    const bool ok = co_await run(std::move(write));
    if (!ok || !self)
        co_return;
    m_editedRecordId.reset(); // closing must not write the note again
    // Set only once the removal has succeeded, so a failed one leaves no removed row behind, and
    // before accept(), which ends the dialog that the opener is waiting for.
    m_removed = row;
    accept();
}

void AttendanceMarkSheet::saveOnClose() {
    if (m_closed)
        return;
    m_closed = true;
    writeNote();
}

void AttendanceMarkSheet::writeNote() {
    const QString text = m_note->text().trimmed();
    if (!m_editedRecordId || text == m_savedNote)
        return;
    const qint64 id = *m_editedRecordId;
    // Taken as saved before the write is done, unlike in saveNote. Closing gets here from done and
    // again from hideEvent, and this makes the second call return without a second write.
    m_savedNote = text;
    QPointer<SnackMessenger> messenger = m_messenger;
    // Not awaited: the sheet is going; a failure is told on the page below, if it is still there.
    m_scope.database()
        .run([=](Db& db) { AttendanceRepository::setNote(db, id, text); })
        .then(&m_scope, [messenger](QFuture<void> written) {
            try {
                written.waitForFinished();
            } catch (...) {
                if (messenger)
                    showSnackOn(messenger, catalan().attendanceSaveError(
                                               friendlyError(std::current_exception(), catalan())));
            }
        });
}

// accept() and reject() both end here, so one place covers the "Fet" button as well as Escape. The
// note is written before the base class hides the dialog.
void AttendanceMarkSheet::done(int result) {
    saveOnClose();
    QDialog::done(result);
}

void AttendanceMarkSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    placeOnWindow();
    // A sheet that is a window of its own has to follow its parent when that is moved or resized;
    // eventFilter does it. Installing the filter again at a later show doesn't make it run twice.
    if (parentWidget())
        parentWidget()->window()->installEventFilter(this);
    m_focusPending = true;
    focusCurrentMark();
}

void AttendanceMarkSheet::hideEvent(QHideEvent* event) {
    // Hidden with its window as the program ends, the sheet is never done: the database closes
    // before it goes, so the note is written now.
    writeNote();
    QDialog::hideEvent(event);
}

void AttendanceMarkSheet::focusCurrentMark() {
    if (!m_focusPending || !isVisible())
        return;
    // The focus starts on the student's current mark ("Present" for an unmarked student) and
    // follows it until the teacher moves it: the day's marks may show an older mark first, when
    // the sheet opens right after a mark was written from the list.
    QWidget* focus = focusWidget();
    // Focus anywhere but where this method last put it means the teacher has moved it, and
    // following stops until the next show. If the sheet opens on segment 0 and the row then turns
    // out to be late, focus goes on to segment 2; had the teacher clicked into the note, it would
    // stay there.
    if (focus != nullptr && focus != this && focus != m_placedFocus) {
        m_focusPending = false;
        return;
    }
    const std::optional<AttendanceRecord> row = currentRow();
    m_placedFocus = m_segments[row ? int(row->status) : 0];
    m_placedFocus->setFocus(Qt::OtherFocusReason);
}

bool AttendanceMarkSheet::eventFilter(QObject* watched, QEvent* event) {
    // Two objects are watched: a resize of the segment row switches the icons of the three
    // segments together, while a move or resize of the window places the sheet again. The event
    // always goes on to the base class.
    if (watched == m_segmentRow && event->type() == QEvent::Resize) {
        const bool icons = m_segmentRow->width() >= kIconsFrom;
        for (QAbstractButton* segment : m_segments)
            static_cast<MarkSegment*>(segment)->setShowIcon(icons);
    } else if (watched != m_segmentRow &&
               (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        placeOnWindow();
    }
    return QDialog::eventFilter(watched, event);
}

void AttendanceMarkSheet::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
}

QSize AttendanceMarkSheet::sizeHint() const {
    // placeOnWindow adds the same 8 to the content's height, so the sheet asks for one height
    // whether it is hosted or a window of its own.
    return QSize(kMarkSheetMaxWidth, m_content->sizeHint().height() + 8);
}

void AttendanceMarkSheet::placeOnWindow() {
    if (!isWindow()) {
        // Hosted: its scrim places it again on a layout request.
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
        return;
    }
    QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    if (!host)
        return;
    // Centres the sheet on the window's bottom edge, at most 90% as tall; taller content scrolls.
    // For a window at (100, 50) of 1000 by 700 and a wanted height of 500, the sheet is 640 by 500
    // at x = 100 + 180 = 280 and y = 50 + 700 - 500 = 250.
    const QRect frame = host->geometry();
    const int width = std::min(kMarkSheetMaxWidth, frame.width());
    const int wanted = m_content->sizeHint().height() + 8;
    const int height = std::min(wanted, int(frame.height() * 0.9));
    setGeometry(frame.x() + (frame.width() - width) / 2, frame.y() + frame.height() - height, width, height);
}

void AttendanceMarkSheet::paintEvent(QPaintEvent*) {
    paintSheetBackground(this);
}

QCoro::Task<std::optional<AttendanceRecord>> showAttendanceMarkSheet(QWidget* context, AppScope& scope,
                                                                     QString day, qint64 groupId,
                                                                     qint64 session, bool twoSessions,
                                                                     Student student) {
    // The page under the sheet tells what fails after the sheet has gone.
    SnackMessenger* messenger = context ? SnackMessenger::of(context) : nullptr;
    // The sheet is a child of the window and is deleted with it, which can happen while the dialog
    // is open. The QPointer is then null after the wait, and no removed mark is returned.
    QPointer<AttendanceMarkSheet> sheet = new AttendanceMarkSheet(
        scope, groupId, day, student, session, twoSessions, messenger, context ? context->window() : nullptr);
    co_await openDialog(sheet);
    if (!sheet)
        co_return std::nullopt;
    std::optional<AttendanceRecord> removed = sheet->removedRow();
    // The row is copied before this. deleteLater leaves the deletion to the event loop, so calls
    // of the closing dialog that are still running can finish first.
    sheet->deleteLater();
    co_return removed;
}

} // namespace brevalo
