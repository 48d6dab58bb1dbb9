/*
 * Decides whether a backup reminder is due, words it and draws it as a card. Backup times from the
 * settings are filtered and reduced to the latest, which together with the student count gives
 * either nothing or a BackupReminder; the text functions turn that value into the card's title and
 * explanation. Closing the card does not delete it: it sets a flag object owned by the scope,
 * whose signal announces the change. After a pointer click the card first stays as an empty gap,
 * and a timer or the pointer leaving sets the flag.
 */
#include "features/groups/backup_reminder.h"

#include "features/groups/group_actions.h"
#include "l10n/app_localizations.h"
#include "state/shared_values.h"
#include "ui/routes.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/symbols.h"
#include "ui/widgets/wrapped_label.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace brevalo {

namespace {

constexpr qint64 kDaySeconds = 86400;
constexpr qint64 kDayMs = kDaySeconds * 1000;
// Fourteen days in microseconds: the reminder is exact to the microsecond.
constexpr qint64 kGraceUs = 14 * kDaySeconds * 1000000LL;

// The tolerance is one day: a time exactly 24 hours ahead of now still passes, one millisecond
// more does not.
bool fromTheFuture(const QDateTime& time, const QDateTime& now) {
    return now.msecsTo(time) > kDayMs;
}

// A filled button in the tertiary colours (the app style knows only the primary filling).
class TertiaryButton : public QPushButton {
public:
    TertiaryButton(const QString& symbol, const QString& text, QWidget* parent)
        : QPushButton(text, parent), m_symbol(symbol) {
        setCursor(Qt::PointingHandCursor);
        setFont(currentTheme().text.buttonLabel);
        setMinimumHeight(40);
    }
    // The width is 18 for the symbol, 8 for the gap, the text, and 40 for 20 of padding at either
    // side: a text 100 wide gives 166. paintEvent uses the same 18 and 8, so the numbers must
    // change together.
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return QSize(fm.horizontalAdvance(text()) + 18 + 8 + 40, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorScheme& s = currentTheme().scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = s.tertiary;
        // Pressed is tested before hovered, because the pointer is normally over the button during
        // a press and the stronger tint has to win.
        if (isDown())
            fill = AppColors::lerp(fill, s.onTertiary, 0.12);
        else if (underMouse())
            fill = AppColors::lerp(fill, s.onTertiary, 0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        const double r = currentTheme().shapes.buttonRadius;
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        const QFontMetrics fm(font());
        const int contentWidth = 18 + 8 + fm.horizontalAdvance(text());
        // Symbol, gap and text are centred as one block. With a width of 166 and a text of 100 the
        // block is 126, so x is 20 and the text starts at 46.
        const int x = (width() - contentWidth) / 2;
        paintSymbol(&p, m_symbol, QRectF(x, (height() - 18) / 2.0, 18, 18), s.onTertiary);
        p.setPen(s.onTertiary);
        p.setFont(font());
        p.drawText(QRect(x + 26, 0, width() - x - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString m_symbol;
};

} // namespace

// An empty list, or one where no time passes the filter, gives none. The order of the list does
// not matter.
std::optional<QDateTime> latestBackupAt(const QList<std::optional<QDateTime>>& times, const QDateTime& now) {
    std::optional<QDateTime> latest;
    for (const auto& time : times) {
        if (!time || !time->isValid() || fromTheFuture(*time, now))
            continue;
        if (!latest || *time > *latest)
            latest = *time;
    }
    return latest;
}

std::optional<BackupReminder> backupReminderFor(const std::optional<QDateTime>& latest, const QDateTime& now,
                                                int studentCount) {
    if (studentCount <= 0)
        return std::nullopt;
    // Without a usable backup the reminder carries no days, which the title words as never having
    // made a copy. The future check is repeated here because callers may pass a time that did not
    // go through latestBackupAt.
    if (!latest || !latest->isValid() || fromTheFuture(*latest, now))
        return BackupReminder{};
    // Milliseconds are the finest the clock keeps; microseconds follow from them exactly.
    const qint64 elapsedMs = latest->msecsTo(now);
    // Exactly 14 days is still quiet and one millisecond more is not. A backup up to a day ahead
    // of now gives a negative elapsed time and stays quiet as well.
    if (elapsedMs * 1000 <= kGraceUs)
        return std::nullopt;
    // Whole days, rounded down: 14 days and 23 hours give 14.
    return BackupReminder{elapsedMs / kDayMs, false};
}

std::optional<BackupReminder> backupReminderForSettings(const AppSettings& settings, const QDateTime& now,
                                                        int studentCount) {
    // The local copy is worked out on its own, as it either joins the other times or only decides
    // the wording. It is none when local backups are switched off, missing or too far in the
    // future.
    const std::optional<QDateTime> local =
        settings.localBackupEnabled ? latestBackupAt({settings.localBackupAt}, now) : std::nullopt;
    const bool awayCounts = settings.localBackupDir.has_value() || settings.syncConfigured;
    QList<std::optional<QDateTime>> times{settings.lastBackupAt, settings.autoBackupAt};
    if (awayCounts)
        times.append(local);
    const auto reminder = backupReminderFor(latestBackupAt(times, now), now, studentCount);
    // The away wording needs a local copy that was left out of the count. With a last backup 20
    // days ago, a local copy from today and neither a folder nor sync, the result is 20 days with
    // away set; with a folder chosen, today's copy counts and there is no reminder.
    if (!reminder || awayCounts || !local)
        return reminder;
    return BackupReminder{reminder->days, true};
}

// The flag is looked up by name among the scope's direct children and created there on first use,
// so callers with the same scope share one object, and it is deleted with the scope.
BackupReminderDismissed& BackupReminderDismissed::of(AppScope& scope) {
    static const char* const name = "backup-reminder-dismissed";
    if (auto* found =
            scope.findChild<BackupReminderDismissed*>(QLatin1String(name), Qt::FindDirectChildrenOnly))
        return *found;
    auto* flag = new BackupReminderDismissed(&scope);
    flag->setObjectName(QLatin1String(name));
    return *flag;
}

// Only the first call emits, so the timer and leaveEvent may both call this for the same click.
void BackupReminderDismissed::dismiss() {
    if (m_dismissed)
        return;
    m_dismissed = true;
    Q_EMIT changed();
}

QString backupReminderTitle(const BackupReminder& reminder) {
    const AppLocalizations& l10n = catalan();
    if (!reminder.days)
        return reminder.away ? QStringLiteral("Encara no has fet cap còpia fora d'aquest ordinador")
                             : QStringLiteral("Encara no has fet cap còpia de seguretat");
    // The localised texts take an int, so a larger count is capped instead of wrapping round.
    const int days = int(std::min<qint64>(*reminder.days, std::numeric_limits<int>::max()));
    return reminder.away ? l10n.groupsBackupDaysAway(days) : l10n.groupsBackupDays(days);
}

// Away is tested before sync. For the same settings the two do not meet, since configured sync
// makes the local copies count and leaves away unset.
QString backupReminderExplanation(const BackupReminder& reminder, bool syncConfigured) {
    if (reminder.away)
        return QStringLiteral(
            "Tens còpies automàtiques en aquest ordinador, però si s'espatlla o el perds, es "
            "perden amb les dades. Desa'n una en un USB, al núvol o al correu, o tria una "
            "altra carpeta per a les automàtiques.");
    if (syncConfigured)
        return QStringLiteral("La sincronia no és una còpia: si s'esborra alguna cosa per error, s'esborra a "
                              "tots els aparells. Amb una còpia ho pots recuperar.");
    return QStringLiteral(
        "Les dades només es desen en aquest dispositiu: si el perds o s'espatlla, les perdràs.");
}

BackupReminderCard::BackupReminderCard(AppScope& scope, const BackupReminder& reminder, QWidget* parent)
    : QFrame(parent), m_scope(scope) {
    const AppTheme& theme = currentTheme();
    setObjectName(QStringLiteral("backup-reminder"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 8, 14);
    row->setSpacing(14);

    auto* icon = new QLabel(this);
    icon->setFixedSize(28, 28);
    followTheme(icon, [](QWidget* w) {
        static_cast<QLabel*>(w)->setPixmap(
            symbolIcon(QStringLiteral("cloud_upload"), currentTheme().scheme.onTertiaryContainer, 28)
                .pixmap(28));
    });
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    m_title = new WrappedLabel(backupReminderTitle(reminder), this);
    m_title->setObjectName(QStringLiteral("backup-reminder-title"));
    QFont titleFont = theme.text.titleMedium;
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    setThemeTextColor(m_title, &ColorScheme::onTertiaryContainer);
    column->addWidget(m_title);

    // Read once, while the card is built: settings that are still loading count as not synced, and
    // a later change does not alter this text.
    const bool synced = scope.settings().hasValue() && scope.settings().value()->syncConfigured;
    m_text = new WrappedLabel(backupReminderExplanation(reminder, synced), this);
    m_text->setObjectName(QStringLiteral("backup-reminder-text"));
    m_text->setFont(theme.text.bodySmall);
    setThemeTextColor(m_text, &ColorScheme::onTertiaryContainer);
    column->addWidget(m_text);
    column->addSpacing(6);

    auto* backup = new TertiaryButton(QStringLiteral("save_alt"), QStringLiteral("Fes una còpia"), this);
    backup->setObjectName(QStringLiteral("backup-now"));
    connect(backup, &QPushButton::clicked, this, [this] { pushRoute(this, location::settingsBackup()); });
    column->addWidget(backup, 0, Qt::AlignLeft);
    row->addLayout(column, 1);

    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("backup-dismiss"));
    close->setToolTip(QStringLiteral("Amaga l'avís"));
    close->setAccessibleName(QStringLiteral("Amaga l'avís"));
    close->setAutoRaise(true);
    close->setFixedSize(40, 40);
    close->setIconSize(QSize(20, 20));
    followTheme(close, [](QWidget* w) {
        static_cast<QToolButton*>(w)->setIcon(
            symbolIcon(QStringLiteral("close"), &ColorScheme::onTertiaryContainer, 20));
    });
    // The clicked signal does not tell a pointer from a key, so the filter notes which of them
    // pressed the button before the click arrives.
    close->installEventFilter(this);
    connect(close, &QToolButton::clicked, this, [this, &scope] {
        if (!m_pressedByPointer) {
            BackupReminderDismissed::of(scope).dismiss();
            return;
        }
        // Closed with the pointer: the card empties at once but keeps its place until the pointer
        // has left it or a double click's second press can no longer come, so that such a press
        // does not land on the group that would move up under it.
        m_leaving = true;
        // The size is fixed before the children are hidden, as the layout would otherwise let the
        // emptied card shrink and the content below move up.
        setFixedSize(size());
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->hide();
        update();
        // Held by the flag, not the card: a card built again meanwhile does not keep it on screen.
        BackupReminderDismissed* dismissed = &BackupReminderDismissed::of(scope);
        QTimer::singleShot(QApplication::doubleClickInterval(), dismissed,
                           [dismissed] { dismissed->dismiss(); });
    });
    row->addWidget(close, 0, Qt::AlignTop);
}

QString BackupReminderCard::title() const {
    return m_title->text();
}

QString BackupReminderCard::explanation() const {
    return m_text->text();
}

// The filter only takes note and passes the event on, so the button still reacts. A key press
// resets the flag, so closing by keyboard after an earlier mouse press still dismisses at once.
bool BackupReminderCard::eventFilter(QObject* watched, QEvent* event) {
    // Whether the close button is being pressed by the pointer or from the keyboard.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        m_pressedByPointer = true;
    else if (event->type() == QEvent::KeyPress)
        m_pressedByPointer = false;
    return QFrame::eventFilter(watched, event);
}

// Leaving matters only after a pointer close; it then dismisses without waiting for the timer.
void BackupReminderCard::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    if (m_leaving)
        BackupReminderDismissed::of(m_scope).dismiss();
}

// Once closed, the card paints nothing, so just its empty place remains.
void BackupReminderCard::paintEvent(QPaintEvent*) {
    if (m_leaving)
        return;
    const AppTheme& theme = currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.scheme.tertiaryContainer);
    const double r = theme.shapes.cardRadius;
    painter.drawRoundedRect(QRectF(rect()), r, r);
}

} // namespace brevalo
