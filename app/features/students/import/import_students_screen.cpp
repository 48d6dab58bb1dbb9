/*
 * Takes a class list from a file or pasted text, lets the teacher correct it and adds the ticked
 * students to one group. The page is a stack: index 0 is the first step, built once, while the
 * preview is built anew from each result and thrown away by startOver. pickFile and usePasted both
 * end in showResult, which compares the parsed names with the group's and fills m_rows, the state
 * that edits in the preview change and import reads. The coroutines can resume after the page is
 * gone, so what follows an await checks for that before touching a member.
 */
#include "features/students/import/import_students_screen.h"

#include "base/while_alive.h"
#include "data/app_database.h"
#include "features/students/bulk_add_sheet.h"
#include "features/students/import/edit_name_dialog.h"
#include "features/students/import/import_preview_list.h"
#include "features/students/student_actions.h"
#include "formats/class_list/class_list_file.h"
#include "formats/class_list/delimited_text.h"
#include "l10n/app_localizations.h"
#include "platform/native_services.h"
#include "state/shared_values.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/form_keys.h"
#include "ui/open_dialog.h"
#include "ui/router.h"
#include "ui/routes.h"
#include "ui/share_files.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/symbol_label.h"
#include "ui/widgets/symbols.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroFuture>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace brevalo {

namespace {

// Shared by the first step, the preview's head, its list and the import button, so that their
// edges line up in a wide window.
constexpr int kContentMaxWidth = 720;

const QString kNoNames =
    QStringLiteral("No s'ha trobat cap nom. Comprova que hi hagi una columna amb els noms dels alumnes.");

// The steps scroll down only; their column is centred and at most 720 wide.
constexpr ColumnLook kStepColumn{.maxWidth = kContentMaxWidth, .sideways = Qt::ScrollBarAlwaysOff};

// A widget at most `maxWidth` wide, centred in the width it is given.
QWidget* centred(QWidget* content, int maxWidth, QWidget* parent) {
    // The content alone has a stretch factor, so it takes the whole width until it reaches its
    // maximum; only then do the two stretches share what is left. A holder 1000 wide has 968
    // inside its margins: content limited to 720 leaves about 124 on each side. At 500 wide the
    // content simply gets 468.
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(16, 0, 16, 0);
    row->addStretch(0);
    content->setMaximumWidth(maxWidth);
    row->addWidget(content, 1);
    row->addStretch(0);
    return holder;
}

} // namespace

// The first step has to be built before the text is filled in: setPlainText fires textChanged,
// whose handler resizes the field and calls refreshFirstStep, and that uses the buttons made by
// buildFirstStep.
ImportStudentsScreen::ImportStudentsScreen(AppScope& scope, qint64 groupId, std::optional<QString> text,
                                           QWidget* parent)
    : PageScaffold(QStringLiteral("Importa alumnes"), true, parent), m_scope(scope), m_groupId(groupId) {
    setObjectName(QStringLiteral("import-students-screen"));
    m_startOverButton = appBarAction(QStringLiteral("restart_alt"), QStringLiteral("Tria una altra llista"),
                                     QStringLiteral("import-start-over"), this);
    m_startOverButton->hide();
    appBar()->addAction(m_startOverButton);
    connect(m_startOverButton, &QToolButton::clicked, this, &ImportStudentsScreen::startOver);

    m_steps = new QStackedWidget(this);
    // Must stay the first page of the stack, since startOver comes back to it by index 0.
    m_steps->addWidget(buildFirstStep());
    setBody(m_steps);

    // While a list is shown, going back returns to the first step.
    QPointer<ImportStudentsScreen> self(this);
    // Answering false keeps the page open, true lets it go. The choice rests on inPreview(), that
    // is on m_result, so startOver has to clear it or the page could never be left by going back.
    Router::setBackGuard(this, [self]() -> QCoro::Task<bool> {
        if (self && self->inPreview()) {
            self->startOver();
            co_return false;
        }
        co_return true;
    });

    if (text) {
        m_paste->setPlainText(*text);
        m_pasteBox->show();
        m_showPaste->hide();
        // Parsing waits for the event loop, so that the constructor has finished before usePasted
        // asks for the messenger or builds a preview. With this page as the timer's context,
        // nothing runs if it is destroyed first. Blank text just leaves the open, empty box.
        if (!text->trimmed().isEmpty())
            QTimer::singleShot(0, this, [this] { runDetached(usePasted()); });
    }
    // Needed even without a text: no textChanged has fired then, and the file button's symbol and
    // the state of the continue button are set nowhere else.
    refreshFirstStep();
}

// Copies of a QFuture share one state, so this also cancels the reading that pickFile is waiting
// on. On an empty or finished future it does nothing, hence no check.
ImportStudentsScreen::~ImportStudentsScreen() {
    m_reading.cancel();
}

QWidget* ImportStudentsScreen::buildFirstStep() {
    // Made without a parent; the stack in the constructor takes ownership of the returned scroll
    // area, and everything below hangs from its column.
    const ScrollColumn page = scrollColumn(kStepColumn, nullptr, QStringLiteral("import-first-step"));
    QWidget* content = page.column;
    QVBoxLayout* column = page.layout;
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(12);

    column->addWidget(textLabel(QStringLiteral("Pots importar la llista de la classe des de:"),
                                {.style = &TextStyles::titleMedium}, content));
    for (const QString& item : {QStringLiteral("Un Excel (.xlsx)"),
                                QStringLiteral("Un CSV desat amb Excel o baixat de Google Sheets"),
                                QStringLiteral("Una llista enganxada, amb un alumne per línia")}) {
        QLabel* line = textLabel(QStringLiteral("•  ") + item, {.style = &TextStyles::bodyLarge}, content);
        line->setContentsMargins(8, 0, 0, 0);
        column->addWidget(line);
    }
    column->addWidget(
        textLabel(QStringLiteral("Si la primera fila té títols com «Nom» i «Cognoms» (o «Nombre» i "
                                 "«Apellidos»), es reconeixen automàticament. Les columnes de números, "
                                 "correus o dates no es tenen en compte."),
                  {.color = &ColorScheme::onSurfaceVariant}, content));

    auto* example = new Card(content);
    example->setObjectName(QStringLiteral("import-example"));
    example->contentLayout()->addWidget(
        textLabel(QStringLiteral("Exemple"), {.style = &TextStyles::titleSmall, .wrap = false}, example));
    auto* sample =
        new QLabel(QStringLiteral("Cognoms;Nom\nPuig i Soler;Anna Maria\nVidal Roca;Marc"), example);
    sample->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    sample->setTextInteractionFlags(Qt::TextSelectableByMouse);
    example->contentLayout()->addWidget(sample);
    column->addWidget(example);
    column->addSpacing(4);

    // Its symbol gives way to a spinner while a file is read (refreshFirstStep).
    m_fileButton = pushButton(QStringLiteral("Tria un fitxer"), {.minHeight = 52}, content,
                              QStringLiteral("import-pick-file"));
    // A plain child of the button, in no layout, so refreshFirstStep has to place it by hand.
    m_fileSpinner = new Spinner(m_fileButton);
    m_fileSpinner->setFixedSize(20, 20);
    m_fileSpinner->hide();
    column->addWidget(m_fileButton);
    connect(m_fileButton, &QPushButton::clicked, this, [this] { runDetached(pickFile()); });

    m_showPaste =
        pushButton(QStringLiteral("Enganxa una llista"),
                   {.kind = ButtonKind::outlined, .symbol = QStringLiteral("content_paste"), .minHeight = 52},
                   content, QStringLiteral("import-show-paste"));
    column->addWidget(m_showPaste);

    m_pasteBox = new QWidget(content);
    auto* pasteColumn = new QVBoxLayout(m_pasteBox);
    pasteColumn->setContentsMargins(0, 0, 0, 0);
    pasteColumn->setSpacing(8);
    auto* pasteHeader = new QHBoxLayout();
    pasteHeader->addWidget(textLabel(QStringLiteral("Llista d'alumnes"),
                                     {.style = &TextStyles::labelLarge, .wrap = false}, m_pasteBox),
                           1);
    auto* clipboardButton =
        appBarAction(QStringLiteral("content_paste"), QStringLiteral("Enganxa una llista"),
                     QStringLiteral("import-paste-clipboard"), m_pasteBox);
    pasteHeader->addWidget(clipboardButton);
    pasteColumn->addLayout(pasteHeader);
    m_paste = new QPlainTextEdit(m_pasteBox);
    m_paste->setObjectName(QStringLiteral("import-paste-text"));
    m_paste->setPlaceholderText(QStringLiteral("Puig i Soler, Anna\nMarc Vidal Roca"));
    m_paste->setAccessibleName(QStringLiteral("Llista d'alumnes"));
    // Tab moves on to the next control instead of typing a tab, so the keyboard can leave the
    // field. Tabs inside pasted text are not affected.
    m_paste->setTabChangesFocus(true);
    const int lineHeight = QFontMetrics(m_paste->font()).lineSpacing();
    m_paste->setFixedHeight(6 * lineHeight + 24);
    pasteColumn->addWidget(m_paste);
    m_continue = pushButton(QStringLiteral("Continua"), {.kind = ButtonKind::tonal}, m_pasteBox,
                            QStringLiteral("import-continue"));
    pasteColumn->addWidget(m_continue, 0, Qt::AlignRight);
    m_pasteBox->hide();
    column->addWidget(m_pasteBox);
    column->addStretch(1);

    connect(m_showPaste, &QPushButton::clicked, this, [this] {
        m_showPaste->hide();
        m_pasteBox->show();
        m_paste->setFocus();
    });
    connect(clipboardButton, &QToolButton::clicked, this, [this] {
        const QString clip = QApplication::clipboard()->text();
        // A clipboard without text, such as one holding a picture, leaves what has been typed;
        // otherwise its text replaces the whole field.
        if (!clip.isEmpty())
            m_paste->setPlainText(clip);
    });
    connect(m_paste, &QPlainTextEdit::textChanged, this, [this, lineHeight] {
        // The field grows with its text between 6 and 12 lines, then scrolls. With a line spacing
        // of 18, three lines still give 6 * 18 + 24 = 132 pixels, and forty lines stop at 12 * 18
        // + 24 = 240.
        const int lines = std::clamp(m_paste->document()->lineCount(), 6, 12);
        m_paste->setFixedHeight(lines * lineHeight + 24);
        refreshFirstStep();
    });
    connect(m_continue, &QPushButton::clicked, this, [this] { runDetached(usePasted()); });
    // Ctrl+Return and Ctrl+S in the pasted list go on with it.
    setFormSave(m_pasteBox, m_continue);
    return page.scroll;
}

// Derives the whole look of the first step from m_busy and the pasted text, so it can be called at
// any time and as often as needed. White space alone does not enable the continue button.
void ImportStudentsScreen::refreshFirstStep() {
    m_continue->setEnabled(!m_paste->toPlainText().trimmed().isEmpty());
    m_fileButton->setEnabled(!m_busy);
    m_fileButton->setText(m_busy ? QStringLiteral("Llegint la llista…") : QStringLiteral("Tria un fitxer"));
    m_fileSpinner->setVisible(m_busy);
    // Centred by the height the button has now: at 52 high the spinner sits (52 - 20) / 2 = 16
    // from the top, the same as its distance from the left.
    if (m_busy)
        m_fileSpinner->move(16, (m_fileButton->height() - m_fileSpinner->height()) / 2);
    m_fileButton->setIcon(m_busy ? QIcon()
                                 : symbolIcon(QStringLiteral("upload_file"), &ColorScheme::onPrimary, 20));
}

// One flag covers both reading a file and importing, so neither can start while the other runs.
// Both steps are refreshed because pickFile builds the preview while still busy; the import button
// made then is disabled until the flag drops.
void ImportStudentsScreen::setBusy(bool busy) {
    m_busy = busy;
    refreshFirstStep();
    if (m_importButton)
        refreshRows();
}

QCoro::Task<void> ImportStudentsScreen::showResult(ImportResult result) {
    // Copied so that the database task holds no pointer to this page, which may be gone when the
    // task runs.
    const qint64 groupId = m_groupId;
    auto reading = whileAlive(this, m_scope.database().run([groupId](Db& db) {
        return GroupsRepository::getStudents(db, groupId);
    }));
    const std::optional<QList<Student>> current = co_await reading;
    if (!current)
        co_return;
    // A list without names changes no state: m_result stays as it was and the pasted text remains,
    // so the teacher can correct it and go on.
    if (result.students.isEmpty()) {
        showSnackOn(messenger(), kNoNames);
        co_return;
    }
    // The order matters: previewRows compares with m_keys and still reads result.students, so the
    // result is moved from only afterwards. buildPreview in turn needs both m_rows and m_result.
    // Once m_result is set, inPreview() is true and going back means starting over.
    m_keys = existingStudentKeys(*current);
    m_rows = previewRows(result.students, m_keys);
    m_result = std::move(result);
    buildPreview();
}

// Parses in place on the UI thread, unlike pickFile, and so does not use the busy flag. The text
// stays in the field, ready to be corrected after an error or a return from the preview.
QCoro::Task<void> ImportStudentsScreen::usePasted() {
    ImportResult result;
    try {
        result = parsePastedStudents(m_paste->toPlainText());
    } catch (const ImportParseException& e) {
        showSnackOn(messenger(), importErrorMessage(e.kind()));
        co_return;
    }
    co_await showResult(std::move(result));
}

QCoro::Task<void> ImportStudentsScreen::pickFile() {
    if (m_busy)
        co_return;
    NativeServices* native = NativeServices::instance();
    if (!native)
        co_return;
    QPointer<ImportStudentsScreen> self(this);
    const QString title = QStringLiteral("Tria la llista de la classe");
    const QStringList filters{QStringLiteral("Llistes de la classe (*.csv *.txt *.xlsx)")};
    const std::optional<QString> path = co_await native->chooseOpenFile(this, title, filters);
    // The page may have gone while the dialog was open, and there is no path when nothing was
    // chosen. The busy state starts only after this point, so a dismissed dialog leaves the button
    // as it was.
    if (!self || !path)
        co_return;
    setBusy(true);
    std::optional<QString> problem;
    try {
        // Read and parsed off the UI thread, with the limits of class lists; let go of (and
        // cancelled) when this screen goes.
        m_reading = readStudentFileAsync(*path);
        auto reading = whileAlive(this, m_reading);
        std::optional<ImportResult> result = co_await reading;
        if (!result)
            co_return;
        co_await clearPickerLeftovers();
        // Checked again because another await has passed since the result arrived.
        if (self)
            co_await showResult(std::move(*result));
    } catch (const ImportParseException& e) {
        problem = importErrorMessage(e.kind());
    } catch (...) {
        // Covers whatever else fails on the way, including the read of the group's names in
        // showResult. The message is only kept here and shown below, once the page is known to be
        // still there.
        problem = importErrorMessage(ImportError::unreadable);
    }
    if (!self)
        co_return;
    if (problem)
        showSnackOn(messenger(), *problem);
    // Comes after the preview has been built: refreshRows disabled its import button while m_busy
    // was set, and this call is what enables it.
    setBusy(false);
}

QCoro::Task<void> ImportStudentsScreen::editRow(int index) {
    if (index < 0 || index >= m_rows.size())
        co_return;
    QPointer<ImportStudentsScreen> self(this);
    // The dialog is a child of this page and is destroyed with it, so it is held by a pointer that
    // turns null rather than dangle after the await.
    QPointer<EditNameDialog> dialog =
        new EditNameDialog(m_rows[index].firstName, m_rows[index].lastName, this);
    const int code = co_await openDialog(dialog);
    std::optional<std::pair<QString, QString>> names;
    if (dialog) {
        // The names are copied out before the dialog is let go of; a dismissed dialog leaves
        // `names` empty and the row untouched.
        if (code == QDialog::Accepted)
            names = dialog->names();
        dialog->deleteLater();
    }
    // The index is checked a second time because startOver may have emptied the rows while the
    // dialog was open.
    if (!names || !self || index >= m_rows.size())
        co_return;
    const QString first = tidyTypedName(names->first);
    const QString last = tidyTypedName(names->second);
    // A blank first name drops the whole edit, last names included, since rowsToImport would leave
    // such a row out.
    if (first.isEmpty())
        co_return;
    m_rows[index].firstName = first;
    m_rows[index].lastName = last;
    // Runs after both names are in place, because whether the student is already in the group
    // depends on the two together. It may change the tick, which is why refreshRows counts again
    // below.
    m_rows[index].recheck(m_keys);
    if (m_model != nullptr)
        m_model->refresh();
    refreshRows();
}

void ImportStudentsScreen::swapAll() {
    swapRowNames(m_rows, m_keys);
    if (m_model != nullptr)
        m_model->refresh();
    refreshRows();
}

// Takes in the rows of students already in the group as well. The model is not refreshed, as
// refreshRows repaints the list and no name has changed.
void ImportStudentsScreen::selectAll(bool value) {
    for (ImportRow& row : m_rows)
        row.selected = value;
    refreshRows();
}

// The list, model and button pointers all lead into the preview, so they are cleared along with
// it; a null m_importButton is also how setBusy and refreshRows know that no preview exists. The
// preview is deleted later so that a signal handler still running inside it can finish. m_keys may
// stay, as showResult replaces it before its next use.
void ImportStudentsScreen::startOver() {
    m_result.reset();
    m_list = nullptr;
    m_model = nullptr;
    m_rows.clear();
    m_selectAll = nullptr;
    m_importButton = nullptr;
    if (m_preview) {
        m_steps->removeWidget(m_preview);
        m_preview->deleteLater();
        m_preview = nullptr;
    }
    m_steps->setCurrentIndex(0);
    m_startOverButton->hide();
    refreshFirstStep();
}

// Needs m_rows and m_result filled, as showResult does. An earlier preview is removed first, and
// the members that pointed into it are overwritten below.
void ImportStudentsScreen::buildPreview() {
    const AppLocalizations& l10n = AppLocalizations::of(this);
    if (m_preview) {
        m_steps->removeWidget(m_preview);
        m_preview->deleteLater();
    }

    m_preview = new QWidget();
    m_preview->setObjectName(QStringLiteral("import-preview"));
    auto* previewColumn = new QVBoxLayout(m_preview);
    previewColumn->setContentsMargins(0, 8, 0, 0);
    previewColumn->setSpacing(8);

    auto* head = new QWidget(m_preview);
    auto* column = new QVBoxLayout(head);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(textLabel(l10n.studentsImportFound(int(m_rows.size())),
                                {.style = &TextStyles::titleLarge, .wrap = false}, head,
                                QStringLiteral("import-found")));
    column->addWidget(textLabel(l10n.studentsImportDetected(describeImport(*m_result, l10n)),
                                {.color = &ColorScheme::onSurfaceVariant}, head,
                                QStringLiteral("import-format")));
    for (const QString& warning : importWarnings(*m_result, l10n)) {
        auto* row = new QWidget(head);
        row->setObjectName(QStringLiteral("import-warning"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(symbolLabel(QStringLiteral("info"), &ColorScheme::tertiary, 18, row), 0,
                        Qt::AlignTop);
        line->addWidget(textLabel(warning, {}, row, QStringLiteral("import-warning-text")), 1);
        column->addWidget(row);
    }
    column->addWidget(
        textLabel(QStringLiteral("Toca un alumne per corregir-ne el nom o els cognoms. Desmarca els que no "
                                 "vulguis importar."),
                  {.color = &ColorScheme::onSurfaceVariant}, head));

    auto* tools = new QHBoxLayout();
    tools->setSpacing(8);
    // Made without a text, like the import button: refreshRows writes both, as they depend on the
    // ticks.
    m_selectAll = pushButton({}, {.kind = ButtonKind::text}, head, QStringLiteral("import-select-all"));
    tools->addWidget(m_selectAll);
    // Swapping passes over rows without last names, so the button is offered only when at least
    // one row has some. This is decided once, when the preview is built.
    bool anyLastNames = false;
    for (const ImportRow& row : m_rows)
        anyLastNames = anyLastNames || !row.lastName.trimmed().isEmpty();
    if (anyLastNames) {
        auto* swap = pushButton(QStringLiteral("Intercanvia nom i cognoms"),
                                {.kind = ButtonKind::text, .symbol = QStringLiteral("swap_horiz")}, head,
                                QStringLiteral("import-swap"));
        tools->addWidget(swap);
        connect(swap, &QPushButton::clicked, this, &ImportStudentsScreen::swapAll);
    }
    tools->addStretch(1);
    column->addLayout(tools);
    connect(m_selectAll, &QPushButton::clicked, this, [this] {
        // Clears the ticks only when every row has one. With 28 of 30 ticked, the first click
        // ticks all 30 and the next one unticks them.
        const bool allTicked =
            std::all_of(m_rows.begin(), m_rows.end(), [](const ImportRow& r) { return r.selected; });
        selectAll(!allTicked);
    });
    previewColumn->addWidget(centred(head, kContentMaxWidth, m_preview));

    // Only the rows in view are drawn: a list of thousands opens as fast as one of ten.
    auto* card = new Card(m_preview);
    card->contentLayout()->setContentsMargins(4, 4, 4, 4);
    m_model = new ImportRowsModel(m_rows, card);
    m_list = new ImportPreviewList(m_model, card);
    card->contentLayout()->addWidget(m_list);
    // A tick changed in the list alters the count on the import button and the wording of the
    // select-all button.
    connect(m_model, &ImportRowsModel::tickChanged, this, &ImportStudentsScreen::refreshRows);
    connect(m_list, &ImportPreviewList::editRequested, this, [this](int i) { runDetached(editRow(i)); });
    previewColumn->addWidget(centred(card, kContentMaxWidth, m_preview), 1);

    // The import button stays in view under the list.
    auto* bottom = new QWidget(m_preview);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(16, 0, 16, 16);
    m_importButton = pushButton({}, {.minHeight = 52}, bottom, QStringLiteral("import-submit"));
    m_importButton->setMaximumWidth(kContentMaxWidth);
    m_importButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bottomRow->addWidget(m_importButton, 1);
    previewColumn->addWidget(bottom);
    connect(m_importButton, &QPushButton::clicked, this, [this] { runDetached(import()); });
    // Ctrl+Return and Ctrl+S anywhere in the preview import the ticked rows.
    setFormSave(m_preview, m_importButton);

    // The widget has to be in the stack before it can be made current, and adding it also gives it
    // its owner. refreshRows comes last because it uses the list and both buttons.
    m_steps->addWidget(m_preview);
    m_steps->setCurrentWidget(m_preview);
    m_startOverButton->show();
    refreshRows();
}

void ImportStudentsScreen::refreshRows() {
    if (!m_importButton)
        return;
    const AppLocalizations& l10n = AppLocalizations::of(this);
    int ticked = 0;
    for (const ImportRow& row : m_rows)
        ticked += row.selected ? 1 : 0;
    if (m_list != nullptr)
        m_list->viewport()->update();
    const bool allTicked = ticked == m_rows.size();
    m_selectAll->setText(allTicked ? QStringLiteral("Desmarca'ls tots") : QStringLiteral("Marca'ls tots"));
    // Counts ticked rows, not students to be added: two ticked rows with the same name show 2,
    // while rowsToImport takes one. The message after the import counts the ids created instead.
    m_importButton->setText(l10n.studentsImportButton(ticked));
    // Waits for a reading or an import to end, and for at least one tick.
    m_importButton->setEnabled(!m_busy && ticked > 0);
}

QCoro::Task<void> ImportStudentsScreen::import() {
    const QList<ParsedStudent> taken = rowsToImport(m_rows);
    if (taken.isEmpty() || m_busy)
        co_return;
    // What is needed after the await is taken into locals first, because the page can be closed
    // while the students are being added. The undo also keeps the scope pointer, not the page.
    QPointer<ImportStudentsScreen> self(this);
    const AppLocalizations& l10n = AppLocalizations::of(this);
    AppScope* scope = &m_scope;
    const qint64 groupId = m_groupId;
    setBusy(true);
    QList<qint64> ids;
    std::exception_ptr failure;
    try {
        ids = co_await addStudentsReturningIds(scope->groupsRepository(), groupId, taken);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // messenger() belongs to the page, so it is asked for only while the page exists.
        showErrorOn(self ? messenger() : nullptr, l10n, failure);
        if (self)
            setBusy(false);
        co_return;
    }
    // The snack outlives this page: its undo reports on the app's messenger.
    QPointer<SnackMessenger> undoMessenger = appMessenger();
    const QString message = l10n.studentsImportDone(int(ids.size()));
    // A late undo leaves the students that already have something recorded.
    const SnackAction action = undoActionOn(undoMessenger, l10n, undoStudentsAdded(scope, ids));
    // The students are in the group by now; only the report and the navigation below need the
    // page.
    if (!self)
        co_return;
    Router* router = Router::of(this);
    // Popping is right only when this page is on top and has another beneath it. The message then
    // travels as the result of the pop, with its undo. The flag is cleared beforehand because no
    // member may be touched once the page has been popped.
    if (router && router->canPop() && router->topPage() == this) {
        setBusy(false);
        router->pop(QVariant::fromValue(PopSnack{message, action, false}));
        co_return;
    }
    // With nothing to return to, or another page on top, the message is shown from here and the
    // router goes to the group's students. The app's messenger is preferred because the navigation
    // may take this page away.
    SnackMessenger* target = appMessenger() ? appMessenger() : messenger();
    showSnackOn(target, message, action);
    setBusy(false);
    if (router)
        router->go(location::group(groupId, GroupTab::students));
}

} // namespace brevalo
