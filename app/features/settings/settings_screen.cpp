/*
 * Shows the settings page and saves each change as it is made. The screen listens to the live
 * settings: it builds a body when there is none, and otherwise hands new values to the one on
 * show. The body sends choices to the database at once, while typed names wait in a pending map
 * until a pause, Enter, hiding or leaving. Database work runs in detached coroutines that may
 * outlast the page, so they hold the scope by pointer and test a guarded pointer before touching
 * the page. A failed choice is put back to the last settings received.
 */
#include "features/settings/settings_screen.h"

#include "base/build_values.h"
#include "base/error_log.h"
#include "base/support_address.h"
#include "data/app_folder.h"
#include "data/demo/demo_data.h"
#include "data/repositories/groups_repository.h"
#include "data/settings_keys.h"
#include "domain/day_format.h"
#include "domain/days.h"
#include "domain/enums.h"
#include "features/groups/backup_reminder.h"
#include "features/legal/privacy_policy_screen.h"
#include "features/reports/grades_archive_export.h"
#include "features/settings/demo_group.h"
#include "features/settings/settings_dialogs.h"
#include "features/settings/settings_tiles.h"
#include "features/settings/wipe_flow.h"
#include "features/students/student_form/student_form_widgets.h"
#include "features/sync/sync_controllers.h"
#include "features/sync/sync_settings_section.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "state/shared_values.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/routes.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/settings_widgets.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/symbols.h"
#include "ui/widgets/text_field.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QCoroFuture>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QtConcurrent/QtConcurrentRun>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// Keeps what stands before the first plus sign, so "1.4.0+12" would show as "1.4.0"; a version
// without a plus is kept whole.
const QString kVersion = QString::fromUtf8(build::version).section(QLatin1Char('+'), 0, 0);

// Wraps the friendly phrase for a caught exception in the page's general failure sentence. Callers
// pass std::current_exception(), so it has to be called from inside a catch block.
QString actionFailed(std::exception_ptr error) {
    return catalan().settingsActionFailed(friendlyError(error, catalan()));
}

} // namespace

// Boils the three backup times down to one line, or to "mai" when latestBackupAt finds none. The
// time is turned to local before its day is taken: a backup at 23:30 UTC, read at UTC+2, was made
// at 01:30 and counts for the following day.
QString lastBackupLine(const AppSettings& settings, const QDateTime& now) {
    const std::optional<QDateTime> latest =
        latestBackupAt({settings.lastBackupAt, settings.autoBackupAt, settings.localBackupAt}, now);
    if (!latest)
        return catalan().settingsLastBackup(QStringLiteral("mai"));
    return catalan().settingsLastBackup(formatDayShort(dayKey(latest->toLocalTime())));
}

// Builds every section once, from top to bottom, and then lets setSettings fill in the state. The
// controls are wired to signals that only the user's actions raise, so filling them from stored
// settings writes nothing back.
SettingsBody::SettingsBody(AppScope& scope, const AppSettings& settings, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_settings(settings) {
    setObjectName(QStringLiteral("settings-body"));
    // Single shot and restarted by each edit, the timer fires once, kSaveDelayMs after the last
    // keystroke, rather than during typing.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &SettingsBody::flush);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const ScrollColumn page = scrollColumn({.maxWidth = MaxWidth::kSettingsPage, .margins = {0, 0, 0, 32}},
                                           this, QStringLiteral("settings-scroll"));
    outer->addWidget(page.scroll);
    QWidget* host = page.column;
    QVBoxLayout* column = page.layout;

    column->addWidget(new SettingsSectionTitle(QStringLiteral("Perfil"), host));
    auto* names = new QWidget(host);
    auto* namesColumn = new QVBoxLayout(names);
    namesColumn->setContentsMargins(16, 0, 16, 0);
    namesColumn->setSpacing(12);
    m_teacher = new TextField(QStringLiteral("Nom del docent"), names);
    m_teacher->setObjectName(QStringLiteral("settings-teacher"));
    m_teacher->setText(settings.teacherName);
    m_school = new TextField(QStringLiteral("Centre"), names);
    m_school->setObjectName(QStringLiteral("settings-school"));
    m_school->setText(settings.schoolName);
    namesColumn->addWidget(m_teacher);
    auto* schoolBox = new QVBoxLayout();
    schoolBox->setSpacing(4);
    schoolBox->addWidget(m_school);
    schoolBox->addWidget(textLabel(QStringLiteral("Surten als informes en PDF."),
                                   {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant},
                                   names));
    namesColumn->addLayout(schoolBox);
    column->addWidget(names);
    // textEdited is not raised by setText, so a value that arrives from the database is not queued
    // for saving again. With textChanged each refresh would start another write.
    connect(m_teacher, &QLineEdit::textEdited, this,
            [this](const QString& text) { onProfileChanged(settingKey::teacherName, text); });
    connect(m_school, &QLineEdit::textEdited, this,
            [this](const QString& text) { onProfileChanged(settingKey::schoolName, text); });
    connect(m_teacher, &QLineEdit::returnPressed, this, [this] {
        flush();
        m_school->setFocus();
    });
    connect(m_school, &QLineEdit::returnPressed, this, &SettingsBody::flush);

    column->addWidget(new SettingsSectionTitle(QStringLiteral("Avaluació"), host));
    auto* grading = new SettingsGroup({}, QMargins(16, 0, 16, 0), host);
    grading->addChild(
        settingsTile(QStringLiteral("bar_chart"), QStringLiteral("Escala de notes"),
                     QStringLiteral("Als grups de batxillerat les notes sempre van amb l'escala numèrica."),
                     false, QStringLiteral("settings-scale"), grading));
    // Each radio button sits in a tile of its own, and Qt makes radio buttons exclude each other
    // by themselves only under one parent. The button group is what ties the two together, and the
    // theme choice below needs its own for the same reason.
    auto* scales = new QButtonGroup(this);
    m_catalan = radioTile(QStringLiteral("Catalunya"), QStringLiteral("NA · AS · AN · AE"),
                          QStringLiteral("settings-scale-catalan"), scales, grading);
    m_numeric = radioTile(QStringLiteral("Numèrica"), QStringLiteral("Insuficient … Excel·lent"),
                          QStringLiteral("settings-scale-numeric"), scales, grading);
    // radioTile answers the button, not the row, so the row to be laid out is reached through the
    // button's parent.
    grading->addChild(m_catalan->parentWidget());
    grading->addChild(m_numeric->parentWidget());
    // clicked and not toggled: setSettings checks these buttons too, and toggled would turn each
    // refresh into a write. It would also fire for the button that loses its mark.
    connect(m_catalan, &QRadioButton::clicked, this, [this] {
        run([](Db& db) {
            SettingsRepository::setValue(db, settingKey::gradeScale, QStringLiteral("catalan"));
        });
    });
    connect(m_numeric, &QRadioButton::clicked, this, [this] {
        run([](Db& db) {
            SettingsRepository::setValue(db, settingKey::gradeScale, QStringLiteral("numeric"));
        });
    });
    auto* zeroTile =
        settingsTile(QStringLiteral("exposure_zero"), QStringLiteral("Les notes buides compten com un 0"),
                     QStringLiteral("Només a les activitats que ja has començat a corregir"), false,
                     QStringLiteral("settings-missing-zero"), grading);
    m_missingAsZero = new student_form::SwitchToggle(zeroTile);
    m_missingAsZero->setObjectName(QStringLiteral("settings-missing-zero-switch"));
    m_missingAsZero->setAccessibleName(QStringLiteral("Les notes buides compten com un 0"));
    zeroTile->setTrailing(m_missingAsZero);
    zeroTile->setClickable(true);
    grading->addChild(zeroTile);
    // A tap anywhere on the tile is passed on as a click of the switch, which flips it and raises
    // its own clicked signal. Both ways thus end in the one handler below, with `on` already the
    // new state.
    connect(zeroTile, &ListTile::clicked, m_missingAsZero, &QAbstractButton::click);
    connect(m_missingAsZero, &QAbstractButton::clicked, this, [this](bool on) {
        run([on](Db& db) { SettingsRepository::setBool(db, settingKey::missingAsZero, on); });
    });
    auto* terms = settingsTile(QStringLiteral("calendar_month"), QStringLiteral("Trimestres"),
                               QStringLiteral("Noms i dates de cada trimestre"), true,
                               QStringLiteral("settings-terms"), grading);
    auto* reasons = settingsTile(QStringLiteral("thumbs_up_down"), QStringLiteral("Motius dels punts"),
                                 QStringLiteral("Els botons per donar punts a classe"), true,
                                 QStringLiteral("settings-reasons"), grading);
    auto* rubrics = settingsTile(QStringLiteral("grading"), QStringLiteral("Rúbriques"),
                                 QStringLiteral("Plantilles per avaluar amb criteris i nivells"), true,
                                 QStringLiteral("settings-rubrics"), grading);
    // The loop variable `location` is the path of the tile, while `location::` in the list still
    // names the namespace. The capture copies the path because the list of pairs is gone once the
    // loop ends, long before a click.
    for (auto [tile, location] :
         {std::pair{terms, location::settingsTerms()}, std::pair{reasons, location::settingsReasons()},
          std::pair{rubrics, location::rubrics()}}) {
        tile->setClickable(true);
        grading->addChild(tile);
        connect(tile, &ListTile::clicked, this,
                [this, loc = location] { runDetached(pushShowingSnack(this, loc)); });
    }
    column->addWidget(grading);

    column->addWidget(new SettingsSectionTitle(QStringLiteral("Aparença"), host));
    auto* appearance = new SettingsGroup({}, QMargins(16, 0, 16, 0), host);
    appearance->addChild(
        settingsTile(QStringLiteral("dark_mode"), QStringLiteral("Tema"),
                     QStringLiteral("Només en aquest aparell: pots tenir el mòbil clar i l'ordinador fosc."),
                     false, QStringLiteral("settings-theme"), appearance));
    auto* themes = new QButtonGroup(this);
    m_themeSystem = radioTile(QStringLiteral("Com l'aparell"), {}, QStringLiteral("settings-theme-system"),
                              themes, appearance);
    m_themeLight =
        radioTile(QStringLiteral("Clar"), {}, QStringLiteral("settings-theme-light"), themes, appearance);
    m_themeDark =
        radioTile(QStringLiteral("Fosc"), {}, QStringLiteral("settings-theme-dark"), themes, appearance);
    // The words written here are the stored form of the theme; `v` is copied into the handler and
    // again into the write, which runs later. The radio's parent is once more the tile to add.
    for (auto [radio, value] :
         {std::pair{m_themeSystem, QStringLiteral("system")},
          std::pair{m_themeLight, QStringLiteral("light")}, std::pair{m_themeDark, QStringLiteral("dark")}}) {
        appearance->addChild(radio->parentWidget());
        connect(radio, &QRadioButton::clicked, this, [this, v = value] {
            run([v](Db& db) { SettingsRepository::setValue(db, settingKey::themePreference, v); });
        });
    }
    column->addWidget(appearance);

    m_syncSlot = new QVBoxLayout();
    m_syncSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_syncSlot);
    m_syncSlot->addWidget(new SyncSettingsSection(syncController(m_scope), m_scope.clock(), host));

    column->addWidget(new SettingsSectionTitle(QStringLiteral("Dades i privadesa"), host));
    auto* data = new SettingsGroup({}, QMargins(16, 0, 16, 0), host);
    // Made with an empty subtitle, which setSettings fills with the date of the last backup each
    // time the settings change.
    m_backupTile = settingsTile(QStringLiteral("backup"), QStringLiteral("Còpia de seguretat"), QString(),
                                true, QStringLiteral("settings-backup"), data);
    auto* archive =
        settingsTile(QStringLiteral("table_chart"), QStringLiteral("Exporta totes les notes"),
                     QStringLiteral("Un Excel per grup i trimestre, de tots els cursos, en un zip"), false,
                     QStringLiteral("settings-grades-archive"), data);
    auto* where =
        settingsTile(QStringLiteral("privacy_tip"), QStringLiteral("On són les dades?"),
                     QStringLiteral("Privadesa i RGPD"), false, QStringLiteral("settings-where"), data);
    auto* policy =
        settingsTile(QStringLiteral("policy"), QStringLiteral("Política de privadesa"),
                     QStringLiteral("El text sencer: qui som, quines dades tractem i els teus drets"), true,
                     QStringLiteral("settings-policy"), data);
    auto* demo = settingsTile(QStringLiteral("science"), QStringLiteral("Carrega dades de demostració"),
                              QStringLiteral("Un grup inventat per provar l'app"), false,
                              QStringLiteral("settings-demo"), data);
    auto* wipe = settingsTile(QStringLiteral("delete_forever"), QStringLiteral("Esborra totes les dades"),
                              QStringLiteral("Deixa l'app d'aquest aparell com acabada d'instal·lar"), false,
                              QStringLiteral("settings-wipe"), data);
    // The destructive tile reads in the error colour, its icon too.
    auto* wipeIcon = new QLabel(wipe);
    // A pixmap has its colour painted in, unlike a text that follows a palette, so it is drawn
    // anew from the current theme inside the callback instead of being set once.
    followTheme(wipeIcon, [](QWidget* w) {
        static_cast<QLabel*>(w)->setPixmap(
            symbolIcon(QStringLiteral("delete_forever"), currentTheme().scheme.error, 24).pixmap(24, 24));
    });
    wipeIcon->setFixedSize(24, 24);
    wipe->setLeading(wipeIcon);
    // The title is found by its object name inside the tile. If the tile named it otherwise, the
    // text would simply keep its usual colour.
    if (auto* title = wipe->findChild<QLabel*>(QStringLiteral("tile-title")))
        setThemeTextColor(title, &ColorScheme::error);
    for (ListTile* tile : {m_backupTile, archive, where, policy, demo, wipe}) {
        tile->setClickable(true);
        data->addChild(tile);
    }
    connect(m_backupTile, &ListTile::clicked, this,
            [this] { runDetached(pushShowingSnack(this, location::settingsBackup())); });
    connect(archive, &ListTile::clicked, this, [this] { runDetached(exportGradesArchive(this, m_scope)); });
    connect(where, &ListTile::clicked, this, [this] { runDetached(showWhereIsData()); });
    connect(policy, &ListTile::clicked, this, [this] { runDetached(showPrivacyPolicy(this)); });
    connect(demo, &ListTile::clicked, this, [this] { runDetached(loadDemo()); });
    connect(wipe, &ListTile::clicked, this, [this] { runDetached(runWipeFlow(this, m_scope)); });
    column->addWidget(data);

    column->addWidget(new SettingsSectionTitle(QStringLiteral("Quant a"), host));
    auto* about = new SettingsGroup({}, QMargins(16, 0, 16, 0), host);
    about->addChild(settingsTile(QStringLiteral("info"), QStringLiteral("Brevalo"),
                                 QStringLiteral("Versió ") + kVersion, false,
                                 QStringLiteral("settings-version"), about));
    auto* licences = settingsTile(QStringLiteral("description"), QStringLiteral("Llicències de programari"),
                                  QString(), false, QStringLiteral("settings-licences"), about);
    auto* policyAgain = settingsTile(QStringLiteral("policy"), QStringLiteral("Política de privadesa"),
                                     QString(), true, QStringLiteral("settings-policy-about"), about);
    auto* support = settingsTile(
        QStringLiteral("support_agent"),
        // A build without a support address has nowhere to name.
        supportAddress().isEmpty() ? QStringLiteral("Tens un problema?")
                                   : QStringLiteral("Tens un problema? Escriu a ") + supportAddress(),
        QStringLiteral(
            "Toca aquí per copiar el detall de l'error i enganxa'l al correu. Diu què ha fallat, sense cap "
            "dada dels alumnes."),
        false, QStringLiteral("settings-support"), about);
    for (ListTile* tile : {licences, policyAgain, support}) {
        tile->setClickable(true);
        about->addChild(tile);
    }
    connect(licences, &ListTile::clicked, this, [this] { runDetached(brevalo::showLicences(this)); });
    connect(policyAgain, &ListTile::clicked, this, [this] { runDetached(showPrivacyPolicy(this)); });
    connect(support, &ListTile::clicked, this, [this] { runDetached(copySupportDetail()); });
    column->addWidget(about);
    column->addStretch(1);

    // Comes last because it touches the radio buttons, the switch and the backup tile, all of
    // which must exist by now.
    setSettings(settings);
}

// The members are still alive while this body runs, so the pending names can be read. The saves it
// starts own copies of key and text, and their pointer to the page turns null as the page is
// destroyed, so they finish without it.
SettingsBody::~SettingsBody() {
    // Leaving the page saves what was typed at once. A failure is not shown: the page that would
    // show it is going too (a write after the database closed fails at once, while it goes).
    flushTo(nullptr);
}

// Any hiding of the page ends the wait for the timer, whatever the reason. The entries stay in the
// map until their save succeeds, so leaving the page while one is still running writes the same
// text a second time.
void SettingsBody::hideEvent(QHideEvent* event) {
    // Hidden with its window as the program ends: the database closes before the page goes.
    if (!m_pending.isEmpty())
        flush();
    QWidget::hideEvent(event);
}

// Brings the controls in line with `settings` and remembers them as the state to return to. It
// runs at construction, at each change of the live settings and after a failed write, so it must
// stay repeatable and must not cause writes.
void SettingsBody::setSettings(const AppSettings& settings) {
    m_settings = settings;
    // A field with an unsaved edit is left alone, or a refresh caused by another setting would
    // wipe what is being typed. The comparison trims the field: with "Anna " typed and "Anna"
    // stored nothing is set, so the space and the cursor survive while a surname follows.
    const auto syncField = [this](QLineEdit* field, const QString& key, const QString& value) {
        if (m_pending.contains(key))
            return;
        if (field->text().trimmed() != value)
            field->setText(value);
    };
    syncField(m_teacher, settingKey::teacherName, settings.teacherName);
    syncField(m_school, settingKey::schoolName, settings.schoolName);
    (settings.gradeScale == GradeScale::numeric ? m_numeric : m_catalan)->setChecked(true);
    // setChecked raises toggled but not clicked, so the handler that writes this setting stays
    // quiet.
    m_missingAsZero->setChecked(settings.missingAsZero);
    switch (settings.themePreference) {
    case ThemePreference::system:
        m_themeSystem->setChecked(true);
        break;
    case ThemePreference::light:
        m_themeLight->setChecked(true);
        break;
    case ThemePreference::dark:
        m_themeDark->setChecked(true);
        break;
    }
    const QDateTime now = m_scope.clock() ? m_scope.clock()() : QDateTime::currentDateTime();
    const QString line = lastBackupLine(settings, now);
    if (auto* subtitle = m_backupTile->findChild<QLabel*>(QStringLiteral("tile-subtitle"))) {
        subtitle->setText(line);
        subtitle->setVisible(true);
    }
}

// The map holds one text per key, the latest: typing "A", "An", "Ann" without a pause leads to a
// single write of "Ann". A cleared field is stored as an empty text, which is an entry like any
// other.
void SettingsBody::onProfileChanged(const QString& key, const QString& text) {
    m_pending.insert(key, text.trimmed());
    m_saveTimer.start();
}

// Saves without waiting for the timer and reports failures through the messenger of this page; the
// destructor passes none instead.
void SettingsBody::flush() {
    flushTo(SnackMessenger::of(this));
}

// Starts one independent save per pending name, so a failure of one does not hold back the other.
// The entries are not taken out here but when their write has succeeded: a failed one stays
// pending, keeps its field from being overwritten, and is tried again at the next flush.
void SettingsBody::flushTo(QPointer<SnackMessenger> messenger) {
    m_saveTimer.stop();
    // The loop walks a copy because a save that finishes removes its entry from m_pending, which
    // must not happen to a map under iteration.
    const QHash<QString, QString> pending = m_pending;
    QPointer<SettingsBody> self(this);
    AppScope* scope = &m_scope;
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        // The coroutine lambda captures nothing and takes everything as parameters by value. The
        // closure is a temporary that dies at the end of this statement, while parameters are
        // copied into the coroutine's frame and live until it finishes.
        runDetached([](QPointer<SettingsBody> self, QPointer<SnackMessenger> messenger, AppScope* scope,
                       QString key, QString text) -> QCoro::Task<void> {
            AsyncAction save = [scope, key, text]() -> QCoro::Task<void> {
                auto saving = scope->database().run(
                    [key, text](Db& db) { SettingsRepository::setValue(db, key, text); });
                co_await saving;
            };
            auto trying = tryOn(messenger, catalan(), save);
            const bool saved = co_await trying;
            // The entry goes only if it still holds the text just written. If "Ann" was saved
            // while the field moved on to "Anna", the newer text stays pending for its own save.
            // contains is asked as well because value answers an empty string for a missing key,
            // which would equal a cleared name.
            if (saved && self && self->m_pending.value(key) == text && self->m_pending.contains(key))
                self->m_pending.remove(key);
        }(self, messenger, scope, it.key(), it.value()));
    }
}

// Runs one settings write in the background and leaves the page free. The action captures the
// scope and the write but not the page, and looks up the database only when it starts.
void SettingsBody::run(std::function<void(Db&)> write) {
    AppScope* scope = &m_scope;
    runDetached(runAction([scope, write]() -> QCoro::Task<void> {
        auto writing = scope->database().run(write);
        co_await writing;
    }));
}

// Takes the action by value so that its captures live in this coroutine's frame for as long as it
// runs. Success needs no step here: the new value reaches the page through the live settings.
// After a failure m_settings still holds the old state, so a click on the numeric scale that could
// not be saved jumps back to the Catalan one.
QCoro::Task<void> SettingsBody::runAction(std::function<QCoro::Task<void>()> action) {
    QPointer<SettingsBody> self(this);
    try {
        auto running = action();
        co_await running;
    } catch (...) {
        // The page may have been closed during the wait; then the error is dropped, since neither
        // the snack nor the controls are there any more.
        if (self) {
            showSnack(this, actionFailed(std::current_exception()));
            // The page shows the stored values again.
            setSettings(m_settings);
        }
    }
}

// Asks first, loads the demo group, then offers to undo it. After each wait the page is checked
// before it is used again.
QCoro::Task<void> SettingsBody::loadDemo() {
    QPointer<SettingsBody> self(this);
    AppScope& scope = m_scope;
    QString message = catalan().demoConfirmBody(kDemoGroupName, kDemoStudentCount);
    // The warning depends on the last settings received, so it appears only on a device set up to
    // sync.
    if (m_settings.syncConfigured)
        message +=
            QStringLiteral("\n\nAquest aparell se sincronitza: el grup de demostració també apareixerà als "
                           "altres aparells.");
    auto asking = confirmDialog(this, QStringLiteral("Carrega-les"),
                                QStringLiteral("Vols carregar les dades de demostració?"), false, message);
    const bool confirmed = co_await asking;
    // A page closed while the question was open counts as a refusal, and nothing is loaded.
    if (!confirmed || !self)
        co_return;
    try {
        auto loading = loadDemoGroup(scope);
        const qint64 groupId = co_await loading;
        // The group is already stored at this point. Without a page the message and its undo are
        // left out, and the data stays.
        if (!self)
            co_return;
        QPointer<SnackMessenger> messenger = SnackMessenger::of(this);
        // The undo takes the database of its moment: a retry may have replaced this one.
        AppScope* owner = &scope;
        // The undo holds the scope and the group's id rather than the page, so it does not need
        // the page to be there when it is pressed.
        AsyncAction undo = [owner, groupId]() -> QCoro::Task<void> {
            auto deleting =
                owner->database().run([groupId](Db& db) { GroupsRepository::deleteGroup(db, groupId); });
            co_await deleting;
        };
        showSnack(this, QStringLiteral("S'han carregat les dades de demostració"),
                  undoActionOn(messenger, catalan(), undo));
    } catch (...) {
        if (self)
            showSnack(this, actionFailed(std::current_exception()));
    }
}

// The messenger is fetched before the wait, while the page certainly exists. The report is copied
// to the clipboard even if the page has closed meanwhile; only the confirmation depends on the
// messenger still being there.
QCoro::Task<void> SettingsBody::copySupportDetail() {
    QPointer<SettingsBody> self(this);
    QPointer<SnackMessenger> messenger = SnackMessenger::of(this);
    auto reading = m_scope.errorLog().supportReport();
    const QString report = co_await reading;
    QGuiApplication::clipboard()->setText(report);
    if (messenger)
        showSnackOn(messenger, supportAddress().isEmpty()
                                   ? QStringLiteral("Copiat.")
                                   : QStringLiteral("Copiat. Enganxa'l en un correu a ") + supportAddress() +
                                         QLatin1Char('.'));
}

// Finds out on a worker thread whether the data folder is in a roaming profile, so the interface
// does not wait for the lookup. If it fails, the answer is false and the dialog opens without the
// paragraph about the server.
QCoro::Task<void> SettingsBody::showWhereIsData() {
    QPointer<SettingsBody> self(this);
    auto resolving = QtConcurrent::run([] {
        try {
            return appFolders().roaming;
        } catch (...) {
            return false;
        }
    });
    const bool roaming = co_await resolving;
    if (!self)
        co_return;
    // The qualifier is required: inside the class the member of the same name hides the free
    // function.
    auto showing = brevalo::showWhereIsData(this, roaming);
    co_await showing;
}

// The signal tells only of later changes, so refresh is also called once by hand to show the
// present state. Retrying after an error invalidates the whole database, not just the settings.
SettingsScreen::SettingsScreen(AppScope& scope, QWidget* parent)
    : PageScaffold(QStringLiteral("Ajustos"), false, parent), m_scope(scope) {
    setObjectName(QStringLiteral("settings-screen"));
    m_view = new AsyncValueView(this);
    m_view->setOnRetry([this] { m_scope.invalidateDatabase(); });
    setBody(m_view);
    connect(&m_scope.settings(), &LiveBase::changed, this, &SettingsScreen::refresh);
    refresh();
}

// Null while the view shows something other than a settings body, such as loading or an error;
// refresh uses this to tell an update from a first build.
SettingsBody* SettingsScreen::body() const {
    return qobject_cast<SettingsBody*>(m_view->dataView());
}

void SettingsScreen::refresh() {
    const Live<AppSettings>& live = m_scope.settings();
    // An existing body is updated in place, which keeps the scroll position, the focus and names
    // not yet saved; a rebuild would lose the first two. Loading is not tested, so a reload that
    // still has its old value leaves the page standing. An error or a missing value goes on to the
    // general view below.
    if (SettingsBody* shown = body(); shown && live.hasValue() && !live.error()) {
        shown->setSettings(*live.value());
        return;
    }
    AsyncSnapshot<AppSettings> snapshot;
    snapshot.loading = live.isLoading();
    snapshot.error = live.error();
    snapshot.value = live.value();
    showAsyncValue(*m_view, snapshot,
                   [this](const AppSettings& settings) { return new SettingsBody(m_scope, settings); });
}

} // namespace brevalo
