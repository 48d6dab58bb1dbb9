/*
 * Turns pasted text into competencies of one group, showing beforehand what would be added. Text
 * and known codes go through the same parser twice: rebuild uses the result for the preview and
 * the button, and save parses again to get the drafts it stores. The known codes come from a live
 * value, with the list given by the caller used until that value is there, so the preview also
 * follows changes made elsewhere. Saving locks the button, waits for the insert and accepts the
 * dialog, or unlocks it and shows the error. The opening function reads the new ids from the
 * closed sheet and offers the undo on the page behind it.
 */
#include "features/competencies/bulk_competencies_sheet.h"

#include "base/while_alive.h"
#include "domain/competency_lines.h"
#include "features/competencies/competency_actions.h"
#include "features/competencies/competency_values.h"
#include "features/competencies/competency_views.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "state/app_scope.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/open_dialog.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/inline_note.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/sheet_scroll.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brevalo {

namespace {
// Limits the labels drawn, not what is saved. With 45 drafts the preview shows 30 lines and a note
// for the other 15, while the button counts 45 and save adds all 45.
constexpr int kPreviewLimit = 30;
} // namespace

// Defined here so that the header needs neither the handle type nor the watched value. Holding the
// handle for the life of the sheet keeps the live value at hand for rebuild and save.
struct BulkCompetenciesSheet::Held {
    AppScope::Handle<FormulaCompetenciesValue> competencies;
};

// The first rebuild comes last because it uses the text box, the preview layout, the confirm
// button and the scroll area, and so does each rebuild set off by the signals connected just
// before it.
BulkCompetenciesSheet::BulkCompetenciesSheet(QWidget* context, AppScope& scope, qint64 groupId,
                                             QList<Competency> known)
    : BottomSheet(context, Options{.maxWidth = 720, .ownMessenger = true}), m_held(std::make_unique<Held>()),
      m_scope(scope), m_groupId(groupId), m_known(std::move(known)) {
    setObjectName(QStringLiteral("bulk-competencies-sheet"));
    m_held->competencies = scope.watch<FormulaCompetenciesValue>(groupId);
    QWidget* panel = this->panel();
    QScrollArea* scroll = seeThroughScrollArea(panel);
    // rebuild looks the scroll area up by this name. If the two differ, the lookup finds nothing
    // and the sheet stops growing with its preview, without any error.
    scroll->setObjectName(QStringLiteral("bulk-competencies-scroll"));
    auto* content = new QWidget();
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);
    column->addWidget(textLabel(QStringLiteral("Afegeix-ne diverses"), {.style = &TextStyles::titleLarge},
                                content, QStringLiteral("bulk-competencies-title")));
    column->addWidget(textLabel(
        QStringLiteral("Enganxa-les una per línia, amb el codi al davant. Per exemple:"), {}, content));
    QLabel* example =
        textLabel(QStringLiteral("CE1 Comprendre textos orals\nCE2 - Produir textos escrits\nCE3: "
                                 "Interactuar oralment"),
                  {.color = &ColorScheme::onSurfaceVariant}, content);
    example->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    column->addWidget(example);
    column->addWidget(textLabel(QStringLiteral("Competències, una per línia"),
                                {.style = &TextStyles::labelLarge}, content));
    m_text = new QPlainTextEdit(content);
    m_text->setObjectName(QStringLiteral("bulk-competencies-text"));
    m_text->setAccessibleName(QStringLiteral("Competències, una per línia"));
    // Tab moves on to the next control instead of typing a tab, so the keyboard can leave the box
    // and reach the button.
    m_text->setTabChangesFocus(true);
    // Room for five lines of the current font plus 20 pixels for the frame and margins: a line
    // spacing of 17 gives 5 * 17 + 20 = 105. Longer text scrolls inside the box.
    m_text->setFixedHeight(5 * QFontMetrics(m_text->font()).lineSpacing() + 20);
    column->addWidget(m_text);
    m_preview = new QWidget(content);
    m_previewLayout = new QVBoxLayout(m_preview);
    m_previewLayout->setContentsMargins(0, 8, 0, 0);
    m_previewLayout->setSpacing(6);
    column->addWidget(m_preview);
    column->addStretch(1);
    scroll->setWidget(content);
    contentLayout()->addWidget(scroll, 1);

    // Created without text, since rebuild writes the count into it. It sits below the scroll area
    // and not inside, so a long preview cannot push it out of view.
    m_confirm = pushButton({}, {.symbol = QStringLiteral("playlist_add"), .minHeight = 52}, panel,
                           QStringLiteral("bulk-competencies-confirm"));
    // In a dialog, Enter can press an auto-default button. Turning that off keeps a stray Enter
    // from adding the competencies.
    m_confirm->setAutoDefault(false);
    auto* bottom = new QWidget(panel);
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(16, 0, 16, 16);
    bottomLayout->addWidget(m_confirm);
    contentLayout()->addWidget(bottom);

    setProperty("brevaloInitialFocus", QVariant::fromValue<QObject*>(m_text));
    connect(m_text, &QPlainTextEdit::textChanged, this, &BulkCompetenciesSheet::rebuild);
    // A code added or removed elsewhere can change which lines count as duplicates, so the preview
    // is worked out again even when the text stays the same.
    connect(m_held->competencies.get(), &LiveBase::changed, this, &BulkCompetenciesSheet::rebuild);
    connect(m_confirm, &QPushButton::clicked, this, [this] { runDetached(save()); });
    rebuild();
}

// Written here and not in the header because unique_ptr needs the complete Held type to delete it.
BulkCompetenciesSheet::~BulkCompetenciesSheet() = default;

// Runs on each edit and each change of the live list, and starts from nothing every time: the old
// preview is cleared and the text parsed whole, so no line of an earlier text can remain.
void BulkCompetenciesSheet::rebuild() {
    const AppLocalizations& l10n = AppLocalizations::of();
    QStringList codes;
    for (const Competency& c : m_held->competencies->valueOr(m_known))
        codes << c.code;
    const CompetencyParseResult parsed = parseCompetencyLines(m_text->toPlainText(), codes);
    clearLayout(m_previewLayout);
    const int n = int(parsed.drafts.size());
    m_previewLayout->addWidget(textLabel(l10n.competenciesBulkPreview(n), {.style = &TextStyles::titleSmall},
                                         m_preview, QStringLiteral("bulk-competencies-preview")));
    for (int i = 0; i < std::min(n, kPreviewLimit); ++i) {
        const CompetencyDraft& d = parsed.drafts[i];
        QLabel* line = textLabel(codeTitleHtml(d.code, d.description), {}, m_preview,
                                 QStringLiteral("bulk-competencies-draft"));
        line->setTextFormat(Qt::RichText);
        // Caps a draft at two lines of text plus 2 pixels, 36 for a line spacing of 17. A longer
        // description is cut in the preview and is still saved whole.
        line->setMaximumHeight(2 * line->fontMetrics().lineSpacing() + 2);
        m_previewLayout->addWidget(line);
    }
    if (n > kPreviewLimit)
        m_previewLayout->addWidget(textLabel(l10n.competenciesBulkMore(n - kPreviewLimit),
                                             {.color = &ColorScheme::onSurfaceVariant}, m_preview,
                                             QStringLiteral("bulk-competencies-more")));
    if (!parsed.duplicates.isEmpty())
        m_previewLayout->addWidget(
            new InlineNote(l10n.competenciesBulkDuplicates(int(parsed.duplicates.size()),
                                                           parsed.duplicates.join(QStringLiteral(", "))),
                           QStringLiteral("content_copy"), nullptr, m_preview,
                           QStringLiteral("bulk-competencies-duplicates")));
    if (!parsed.tooLongLines.isEmpty())
        m_previewLayout->addWidget(new InlineNote(
            l10n.competenciesBulkInvalid(int(parsed.tooLongLines.size())), QStringLiteral("error"),
            &ColorScheme::error, m_preview, QStringLiteral("bulk-competencies-invalid")));
    m_confirm->setText(l10n.competenciesBulkConfirm(n));
    // m_saving counts here because the live list may change during the insert and bring a rebuild,
    // which would otherwise enable the button again halfway through.
    m_confirm->setEnabled(!m_saving && n > 0);
    // The sheet grows with its preview, up to most of a small window.
    if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("bulk-competencies-scroll"))) {
        // The wanted height is used up to 520: content of 300 asks for 300, content of 900 asks
        // for 520 and scrolls the rest. The sheet is laid out again afterwards to take up the new
        // minimum.
        scroll->setMinimumHeight(std::min(scroll->widget()->sizeHint().height(), 520));
        relayout();
    }
}

// Parses the text again with the codes known at this moment instead of reusing the preview, so a
// code that has just appeared in the live list is taken into account. It can be called from
// outside as well as by the button, so it makes its own checks for a save in progress and for text
// without drafts.
QCoro::Task<void> BulkCompetenciesSheet::save() {
    if (m_saving)
        co_return;
    QStringList codes;
    for (const Competency& c : m_held->competencies->valueOr(m_known))
        codes << c.code;
    const QList<CompetencyDraft> drafts = parseCompetencyLines(m_text->toPlainText(), codes).drafts;
    if (drafts.isEmpty())
        co_return;
    // Set before the wait so that a second call returns at once. After a successful add it stays
    // set, since the sheet is closing and the same lines must not be added twice.
    m_saving = true;
    m_confirm->setEnabled(false);
    auto adding = whileAlive(this, competencyQueries(m_scope).addCompetencies(m_groupId, drafts));
    try {
        const std::optional<QList<qint64>> ids = co_await adding;
        // An empty result means the sheet was destroyed during the insert. No member may be
        // touched then, not even to close it.
        if (!ids)
            co_return;
        m_added = *ids;
    } catch (...) {
        // The flag is cleared before rebuild, which reads it to enable the button. The pasted text
        // is left as it was, so the user can try again.
        m_saving = false;
        rebuild();
        const AppLocalizations& l10n = AppLocalizations::of();
        showSnackOn(messenger(),
                    l10n.commonErrorDetail(friendlyError(FailureRef(std::current_exception()), l10n)));
        co_return;
    }
    accept();
}

QCoro::Task<void> showBulkCompetenciesSheet(QWidget* context, AppScope& scope, QList<Competency> known,
                                            qint64 groupId) {
    // Both the page and the sheet can be destroyed while the dialog is open, so each is held by a
    // QPointer and tested before use.
    QPointer<QWidget> page(context);
    QPointer<BulkCompetenciesSheet> sheet =
        new BulkCompetenciesSheet(context, scope, groupId, std::move(known));
    const int result = co_await openDialog(sheet);
    if (!sheet)
        co_return;
    // Copied out before the sheet is handed over for deletion, because addedIds returns a
    // reference to one of its members and the undo needs the ids after the sheet is gone.
    const QList<qint64> ids = sheet->addedIds();
    sheet->deleteLater();
    // Nothing is announced when the sheet was dismissed, when no ids came back or when the page is
    // gone. In the last case the competencies stay added, without an undo on offer.
    if (result != QDialog::Accepted || ids.isEmpty() || !page)
        co_return;
    showSnack(page, AppLocalizations::of().competenciesBulkAdded(int(ids.size())),
              undoAddedCompetencies(page, scope, ids));
}

} // namespace brevalo
