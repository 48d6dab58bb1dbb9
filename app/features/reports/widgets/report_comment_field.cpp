/*
 * Edits one student's comment for one term and saves it without a button. Typing marks the text
 * dirty and restarts a timer; the timer, the loss of focus or a caller runs flush(), and save()
 * hands a copy of the text to writeComment(). In the other direction, the live stored value
 * reaches the editor through onStored(), which gives way to unsaved text and to a teacher who is
 * typing. setPair() and the destructor both send off what is unsaved before they let go of the
 * pair, so a write can end after the field has moved on or gone.
 */
#include "features/reports/widgets/report_comment_field.h"

#include "data/app_database.h"
#include "data/repositories/gradebook_repository.h"
#include "features/reports/background_write.h"
#include "features/reports/report_values.h"
#include "l10n/app_localizations.h"
#include "ui/feedback.h"
#include "ui/widgets/screen_parts.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace brevalo {

namespace {

class QtSaveTimer final : public ReportCommentField::SaveTimer {
public:
    QtSaveTimer() { m_timer.setSingleShot(true); }
    void start(int ms, std::function<void()> fire) override {
        // The callback of the previous start is removed first; otherwise each restart would add
        // one more and a single timeout would run them all.
        QObject::disconnect(&m_timer, nullptr, nullptr, nullptr);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(fire));
        m_timer.start(ms);
    }
    void cancel() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

// Runs on after the field has gone: the snack still shows while the page's messenger is there.
QCoro::Task<bool> writeComment(ReportCommentField::Writer writer, QPointer<SnackMessenger> messenger,
                               const AppLocalizations* l10n, qint64 studentId, qint64 termId, QString text) {
    // The lambda copies the writer, the ids and the text, so nothing in the write refers back to
    // the field.
    return writeOrSnack([=] { return writer(studentId, termId, text); }, messenger, l10n,
                        [l10n](const QString& detail) { return l10n->reportsCommentSaveError(detail); });
}

} // namespace

ReportCommentField::ReportCommentField(AppScope& scope, qint64 studentId, qint64 termId, QWidget* parent,
                                       Options options)
    : QWidget(parent), m_scope(scope), m_studentId(studentId), m_termId(termId),
      m_options(std::move(options)), m_l10n(&AppLocalizations::of()) {
    // Both options can be supplied by the creator; the defaults are a real timer and a write to
    // the database.
    if (!m_options.timer)
        m_options.timer = std::make_unique<QtSaveTimer>();
    if (!m_options.write) {
        // The scope, not its database: a retry after a failure replaces the database under the field.
        AppScope* owner = &scope;
        m_options.write = [owner](qint64 studentId, qint64 termId, const QString& text) {
            // The text is captured by value, because the reference may be gone by the time the
            // transaction runs.
            return owner->database().transaction([studentId, termId, text](Db& db) {
                GradebookRepository::setComment(db, studentId, termId, text);
            });
        };
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("report-comment"));
    m_edit->setPlaceholderText(QStringLiteral("Escriu un comentari per a la família"));
    m_edit->setTabChangesFocus(true);
    m_edit->setAccessibleName(QStringLiteral("Comentari per a l'informe"));
    const int line = m_edit->fontMetrics().lineSpacing();
    // The border and the document's margin count on both sides, with 4 px to spare. With lines of
    // 16 px, a frame of 1 and a margin of 4 this is 14, so the editor is between 3 * 16 + 14 = 62
    // and 8 * 16 + 14 = 142 px tall.
    const int frame = 2 * (m_edit->frameWidth() + int(m_edit->document()->documentMargin())) + 4;
    m_edit->setMinimumHeight(3 * line + frame);
    m_edit->setMaximumHeight(8 * line + frame);
    m_edit->installEventFilter(this);
    layout->addWidget(m_edit);
    m_helper = textLabel(QStringLiteral("Surt a l'informe en PDF. Es desa sol."),
                         {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant}, this,
                         QStringLiteral("report-comment-helper"));
    layout->addWidget(m_helper);
    m_error = textLabel(QStringLiteral("Encara no s'ha desat. Es tornarà a provar."),
                        {.style = &TextStyles::bodySmall, .color = &ColorScheme::error}, this,
                        QStringLiteral("report-comment-error"));
    m_error->hide();
    layout->addWidget(m_error);
    // The signal also comes when the code sets the text. m_applying marks those changes, so that a
    // stored text is not taken for typing and saved again.
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_applying)
            onChanged();
    });
    takeMessenger();
    // Comes last, because a value that is already loaded is put into the editor at once.
    listen();
}

// The editor is a child widget, deleted only by the base destructor after this body, so its text
// can still be read here. The event filter goes first, so that losing focus during the destruction
// does not start another save. The write is not waited for.
ReportCommentField::~ReportCommentField() {
    m_options.timer->cancel();
    m_edit->removeEventFilter(this);
    if (m_dirty) {
        m_dirty = false;
        writeComment(m_options.write, m_messenger, m_l10n, m_studentId, m_termId, m_edit->toPlainText());
    }
    disconnect(m_storedConnection);
}

QString ReportCommentField::text() const {
    return m_edit->toPlainText();
}

void ReportCommentField::takeMessenger() {
    // A field without a messenger above it keeps the one it had, so a failed write can still be
    // reported while it is being moved.
    if (SnackMessenger* messenger = SnackMessenger::of(this))
        m_messenger = messenger;
    m_l10n = &AppLocalizations::of();
}

// The field may be created before it is placed in its page, so the messenger is looked up again
// for each new parent.
void ReportCommentField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange)
        takeMessenger();
    QWidget::changeEvent(event);
}

bool ReportCommentField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::FocusOut) {
        flush();
        // Nothing left to write: the field shows what is stored (trimmed, or changed meanwhile).
        if (!m_dirty && m_saving == 0)
            onStored();
    }
    return QWidget::eventFilter(watched, event);
}

void ReportCommentField::listen() {
    disconnect(m_storedConnection);
    // For a new pair the first stored text may be put in even while the editor has focus, as long
    // as nothing was typed.
    m_hasStored = false;
    m_stored = m_scope.watch<ReportCommentValue>({m_studentId, m_termId});
    m_storedConnection = connect(m_stored.get(), &LiveBase::changed, this, [this] { onStored(); });
    onStored();
}

void ReportCommentField::onStored() {
    // While loading or after a failure the last stored text stands.
    if (!m_stored || !m_stored->hasValue())
        return;
    const QString stored = *m_stored->value();
    if (m_dirty || m_saving > 0)
        return; // unsaved typing always wins; a load read before a save ends is older than it
    if ((m_hasStored || m_typed) && m_edit->hasFocus())
        return; // never replace the text under the teacher's cursor
    // An equal text is not set again, since setPlainText() would reset the cursor and the undo
    // history.
    if (m_edit->toPlainText() != stored) {
        m_applying = true;
        m_edit->setPlainText(stored);
        m_edit->moveCursor(QTextCursor::End);
        m_applying = false;
    }
    m_hasStored = true;
}

// Each change restarts the wait, so the write starts only once there has been a pause of
// kSaveDelayMs. The weak pointer covers a supplied timer that fires after the field has gone.
void ReportCommentField::onChanged() {
    m_dirty = true;
    m_typed = true;
    m_options.timer->cancel();
    QPointer<ReportCommentField> self(this);
    m_options.timer->start(kSaveDelayMs, [self] {
        if (self)
            self->flush();
    });
}

QCoro::Task<bool> ReportCommentField::flush() {
    return save(m_studentId, m_termId);
}

QCoro::Task<bool> ReportCommentField::save(qint64 studentId, qint64 termId) {
    m_options.timer->cancel();
    if (!m_dirty)
        co_return true;
    // Cleared before the wait and not after it: what is typed during the write sets it again and
    // so stays marked for the next save.
    m_dirty = false;
    // The text of this moment is what is stored, whatever the field holds afterwards.
    QPointer<ReportCommentField> self(this);
    ++m_saving;
    auto writing =
        writeComment(m_options.write, m_messenger, m_l10n, studentId, termId, m_edit->toPlainText());
    const bool stored = co_await writing;
    if (self && self->m_studentId == studentId && self->m_termId == termId) {
        --self->m_saving;
        // The failed text counts as unsaved again. No timer is started here; the next change, loss
        // of focus, flush() or the destructor writes it.
        if (!stored)
            self->m_dirty = true;
        self->setSaveFailed(!stored);
    }
    co_return stored;
}

// The helper and the error share one place, so exactly one of them is visible.
void ReportCommentField::setSaveFailed(bool failed) {
    if (m_saveFailed == failed)
        return;
    m_saveFailed = failed;
    m_helper->setVisible(!failed);
    m_error->setVisible(failed);
}

void ReportCommentField::setPair(qint64 studentId, qint64 termId) {
    if (studentId == m_studentId && termId == m_termId)
        return;
    // Must come before the new ids and the clearing. A QCoro task runs at once up to its first
    // wait, so the old text has been copied by the time this call returns.
    save(m_studentId, m_termId); // its text is taken now; a failure shows only the snack
    m_studentId = studentId;
    m_termId = termId;
    m_saving = 0;
    m_typed = false;
    setSaveFailed(false);
    // Without the flag, the clearing would count as typing and store an empty comment for the new
    // pair.
    m_applying = true;
    m_edit->clear();
    m_applying = false;
    listen();
}

} // namespace brevalo
