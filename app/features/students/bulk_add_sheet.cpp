/*
 * Turns typed or pasted text into a list of students and lets the user add them at once or look
 * them over first. Each edit goes through reparse(), which replaces m_result, and then rebuild(),
 * which derives the count, the warnings and the state of both buttons from it. A button stores its
 * outcome in m_choice and then accepts the dialog. The order matters, because show() waits for the
 * dialog to end and only then reads the choice.
 */
#include "features/students/bulk_add_sheet.h"

#include "base/text.h"
#include "formats/class_list/delimited_text.h"
#include "l10n/app_localizations.h"
#include "ui/dialog_host.h"
#include "ui/form_keys.h"
#include "ui/open_dialog.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/card.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/sheet_scroll.h"
#include "ui/widgets/symbol_label.h"
#include "ui/widgets/symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brevalo {

namespace {

constexpr int kSheetMaxWidth = 640;
// Upper limit of names shown as a sample when the split was guessed; further names are summed up
// by a single "…".
constexpr int kSampleSize = 3;

QWidget* warningRow(const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("bulk-add-warning"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(symbolLabel(QStringLiteral("info"), &ColorScheme::tertiary, 18, row), 0, Qt::AlignTop);
    layout->addWidget(textLabel(text, {}, row, QStringLiteral("bulk-add-warning-text")), 1);
    return row;
}

} // namespace

// Each line depends on its own condition, so a parse with nothing to report gives an empty list.
// rebuild() relies on that to decide whether the review button appears.
QStringList importWarnings(const ImportResult& result, const AppLocalizations& l10n) {
    QStringList lines;
    if (result.duplicates > 0)
        lines << l10n.studentsWarnDuplicates(result.duplicates);
    if (result.skipped > 0)
        lines << l10n.studentsWarnSkipped(result.skipped);
    // The removed rows are quoted one by one and joined, so "Alumnes" and "Grup A" become
    // «Alumnes», «Grup A» with a count of 2.
    if (!result.titleRows.isEmpty()) {
        QStringList quoted;
        for (const QString& row : result.titleRows)
            quoted << QStringLiteral("«") + row + QStringLiteral("»");
        lines << l10n.studentsWarnTitleRemoved(int(result.titleRows.size()),
                                               quoted.join(QStringLiteral(", ")));
    }
    // Kept last on purpose: rebuild() appends its sample names after all the warnings, so they
    // land directly under this line.
    if (result.splitGuessed)
        lines << QStringLiteral("Revisa que el nom i els cognoms estiguin ben separats: en alguns casos s'ha "
                                "hagut d'endevinar.");
    return lines;
}

BulkAddSheet::BulkAddSheet(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("bulk-add-sheet"));
    setWindowTitle(QStringLiteral("Afegeix diversos alumnes"));
    setModal(true);
    // Shown in its window over a scrim, which a press dismisses (see dialog_host.h).
    markAsBottomSheet(this);
    setMaximumWidth(kSheetMaxWidth);
    const AppTheme& theme = currentTheme();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QScrollArea* scroll = seeThroughScrollArea(this);
    outer->addWidget(scroll);

    // Has no parent yet. The scroll area takes ownership in setWidget() below, which is called
    // once the column is in place, as QScrollArea expects the layout to be set first.
    auto* content = new QWidget();
    m_content = content;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(0);

    // The drag handle of a sheet.
    auto* handle = new QWidget(content);
    handle->setFixedSize(32, 4);
    handle->setObjectName(QStringLiteral("sheet-handle"));
    handle->setAutoFillBackground(true);
    setThemeBackground(handle, &ColorScheme::outlineVariant);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    column->addWidget(textLabel(QStringLiteral("Afegeix diversos alumnes"),
                                {.style = &TextStyles::titleLarge, .wrap = false}, content,
                                QStringLiteral("bulk-add-title")));
    column->addSpacing(8);
    column->addWidget(
        textLabel(QStringLiteral("Escriu un alumne per línia, com «Cognoms, Nom» o «Nom Cognoms». "
                                 "També hi pots enganxar una columna copiada d'un full de càlcul."),
                  {.color = &ColorScheme::onSurfaceVariant}, content));
    column->addSpacing(16);

    m_text = new QPlainTextEdit(content);
    m_text->setObjectName(QStringLiteral("bulk-add-text"));
    m_text->setPlaceholderText(QStringLiteral("Ferrer i Pons, Júlia\nPol Serra Vidal"));
    m_text->setFont(theme.text.bodyLarge);
    // The Tab key moves to the next control, so the keyboard can leave the field. Tabs inside
    // pasted text still arrive as characters.
    m_text->setTabChangesFocus(true);
    const int lineHeight = QFontMetrics(m_text->font()).lineSpacing();
    m_text->setMinimumHeight(5 * lineHeight + 24);
    m_text->setMaximumHeight(10 * lineHeight + 24);
    m_text->setFixedHeight(5 * lineHeight + 24);
    column->addWidget(m_text);
    column->addSpacing(8);

    m_count = textLabel(
        {}, {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant, .wrap = false},
        content, QStringLiteral("bulk-add-count"));
    column->addWidget(m_count);

    m_warnings = new QWidget(content);
    m_warningsLayout = new QVBoxLayout(m_warnings);
    m_warningsLayout->setContentsMargins(0, 0, 0, 0);
    m_warningsLayout->setSpacing(0);
    column->addWidget(m_warnings);
    column->addStretch(1);
    scroll->setWidget(content);

    // The buttons stay in view under the text, however long the warnings.
    auto* actions = new QWidget(this);
    actions->setObjectName(QStringLiteral("bulk-add-actions"));
    auto* actionsColumn = new QVBoxLayout(actions);
    actionsColumn->setContentsMargins(16, 12, 16, 16);
    actionsColumn->setSpacing(0);
    outer->addWidget(actions);

    // Wraps the review button together with the 12 pixels below it, so hiding the box removes the
    // gap as well as the button.
    m_reviewBox = new QWidget(actions);
    auto* reviewLayout = new QVBoxLayout(m_reviewBox);
    reviewLayout->setContentsMargins(0, 0, 0, 12);
    m_review = pushButton(QStringLiteral("Revisa'ls abans d'afegir"),
                          {.kind = ButtonKind::outlined, .symbol = QStringLiteral("checklist")}, m_reviewBox,
                          QStringLiteral("bulk-add-review"));
    m_review->setFixedHeight(52);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one of them.
    m_review->setAutoDefault(false);
    reviewLayout->addWidget(m_review);
    actionsColumn->addWidget(m_reviewBox);

    m_add =
        pushButton({}, {.symbol = QStringLiteral("group_add")}, actions, QStringLiteral("bulk-add-submit"));
    m_add->setFixedHeight(52);
    m_add->setAutoDefault(false);
    actionsColumn->addWidget(m_add);

    // Ctrl+Return and Ctrl+S add the students, as the button does.
    setFormSave(this, m_add);
    connect(m_text, &QPlainTextEdit::textChanged, this, &BulkAddSheet::reparse);
    connect(m_review, &QPushButton::clicked, this, [this] {
        // This choice carries the text as typed, not the parsed students. It has to be stored
        // before accept(), which ends the wait in show().
        m_choice = BulkAddChoice{BulkAddReview{m_text->toPlainText()}};
        accept();
    });
    connect(m_add, &QPushButton::clicked, this, [this] {
        // m_result is empty until the first edit, so it is tested before it is dereferenced. The
        // condition matches the one rebuild() uses to enable the button.
        if (!m_result || m_result->students.isEmpty())
            return;
        m_choice = BulkAddChoice{BulkAddStudents{m_result->students}};
        accept();
    });
    // The field grows with its lines, up to ten.
    connect(m_text->document(), &QTextDocument::contentsChanged, this, [this, lineHeight] {
        // With a line spacing of 20, two lines still give 5 * 20 + 24 = 124 pixels, seven give
        // 164, and thirty stop at 224, after which the field scrolls.
        const int lines = std::clamp(m_text->document()->lineCount(), 5, 10);
        m_text->setFixedHeight(lines * lineHeight + 24);
    });
    // Nothing has been parsed at this point, so this sets the empty state: a count of zero, no
    // warnings, no review button and a disabled add button.
    rebuild();
}

// The whole text is parsed again on every change, so m_result describes the complete field and
// keeps nothing from an earlier parse.
void BulkAddSheet::reparse() {
    m_result = parseStudentText(m_text->toPlainText());
    rebuild();
}

// Brings everything that depends on m_result up to date. A missing result and a result without
// students are treated alike, both as a count of 0.
void BulkAddSheet::rebuild() {
    const AppLocalizations& l10n = AppLocalizations::of(this);
    const int count = m_result ? int(m_result->students.size()) : 0;
    m_count->setText(l10n.studentsBulkRecognized(count));

    // takeAt() only detaches an item, so the widget and the item are both deleted here; for
    // spacing, widget() is null and the first delete does nothing. Deleting at once rather than
    // later keeps old rows out of the findChildren() call further down.
    while (QLayoutItem* item = m_warningsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Warnings wait until at least one student is recognized. Text in which every line was skipped
    // therefore shows only the zero count.
    const QStringList warnings = (m_result && count > 0) ? importWarnings(*m_result, l10n) : QStringList();
    for (const QString& line : warnings) {
        m_warningsLayout->addSpacing(8);
        m_warningsLayout->addWidget(warningRow(line, m_warnings));
    }
    // Shows how the first names were split, so a wrong guess can be noticed. Five students give
    // three names and "…"; exactly three give three names and nothing more.
    if (m_result && count > 0 && m_result->splitGuessed) {
        for (int i = 0; i < std::min<int>(kSampleSize, count); ++i) {
            const ParsedStudent& s = m_result->students[i];
            QLabel* sample = textLabel(listName(s.firstName, s.lastName),
                                       {.color = &ColorScheme::onSurfaceVariant, .wrap = false}, m_warnings,
                                       QStringLiteral("bulk-add-sample"));
            // 26 is the 18-pixel symbol plus the 8-pixel spacing of warningRow(), which sets the
            // names under the warning's text.
            sample->setContentsMargins(26, 0, 0, 0);
            m_warningsLayout->addSpacing(4);
            m_warningsLayout->addWidget(sample);
        }
        if (count > kSampleSize) {
            auto* more = new QLabel(QStringLiteral("…"), m_warnings);
            more->setObjectName(QStringLiteral("bulk-add-sample"));
            more->setContentsMargins(26, 0, 0, 0);
            setThemeTextColor(more, &ColorScheme::onSurfaceVariant);
            m_warningsLayout->addSpacing(4);
            m_warningsLayout->addWidget(more);
        }
    }
    // Widgets added to a shown parent would only appear on the next turn.
    for (QWidget* child : m_warnings->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->show();
    // Spacing items count too, but they are only added along with a row, so a count above zero
    // means there is something to see.
    m_warnings->setVisible(m_warningsLayout->count() > 0);
    // Review is offered only when there are students and something to warn about; otherwise adding
    // is the only button.
    m_reviewBox->setVisible(count > 0 && !warnings.isEmpty());
    m_add->setText(l10n.studentsBulkAdd(count));
    m_add->setEnabled(count > 0);
    updateGeometry();
}

// Adds up the full content and the button area itself, because a scroll area's own hint does not
// follow the whole height of its content. Content of 400 and buttons of 80 give 640 by 488.
QSize BulkAddSheet::sizeHint() const {
    const QSize actions = m_add->parentWidget()->sizeHint();
    return QSize(kSheetMaxWidth, m_content->sizeHint().height() + actions.height() + 8);
}

// Focus goes to the text field each time the sheet is shown, so typing can start without a click.
void BulkAddSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_text->setFocus();
}

void BulkAddSheet::paintEvent(QPaintEvent*) {
    paintSheetBackground(this);
}

// The sheet is a child of the context's window, which may be destroyed during the wait and take
// the sheet with it. The QPointer then turns null, and that counts as a dismissal. A null context
// gives a sheet without a parent.
QCoro::Task<std::optional<BulkAddChoice>> BulkAddSheet::show(QWidget* context) {
    QPointer<BulkAddSheet> sheet = new BulkAddSheet(context ? context->window() : nullptr);
    const int result = co_await openDialog(sheet);
    if (!sheet)
        co_return std::nullopt;
    // Copied out of the sheet, since the reference that choice() returns would not outlive it.
    std::optional<BulkAddChoice> choice = result == QDialog::Accepted ? sheet->choice() : std::nullopt;
    sheet->deleteLater();
    co_return choice;
}

} // namespace brevalo
