/*
 * Shows the list of formulas that can be copied and hands the picked one back to the caller; it
 * writes nothing itself. A click on a row stores that source in the sheet and accepts the dialog,
 * which resumes the coroutine that opened it. The coroutine then copies the choice out before it
 * lets the sheet go. Dismissing the sheet leaves the result empty.
 */
#include "features/formula/copy_source_sheet.h"

#include "domain/formula_rules.h"
#include "domain/school_year.h"
#include "l10n/app_localizations.h"
#include "ui/open_dialog.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/inline_note.h"
#include "ui/widgets/responsive_center.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/sheet_scroll.h"
#include "ui/widgets/symbols.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brevalo {

// The group is recognised by id, so another group that happens to have the same name still shows
// its name. A source from 2023 seen from a term of 2024 gets the course label; one from 2024, or a
// call with no course to compare with, shows the bare term name.
QString copySourceTitle(const FormulaSource& source, qint64 groupId, std::optional<int> course) {
    const QString group = source.group.id == groupId ? QStringLiteral("Aquest grup") : source.group.name;
    const int year = source.course();
    const QString term =
        year == course.value_or(year)
            ? source.term.name
            : AppLocalizations::of().termLabelWithCourse(source.term.name, courseLabel(year));
    return group + QStringLiteral(" · ") + term;
}

// The sources are moved into the member, so the body must read m_sources and not the emptied
// parameter. The list is not changed afterwards, which keeps each row's index valid for its click
// handler.
CopySourceSheet::CopySourceSheet(QWidget* context, QList<FormulaSource> sources, qint64 groupId,
                                 std::optional<int> course, bool termHasBlocks)
    : BottomSheet(context, {.maxWidth = 720}), m_sources(std::move(sources)) {
    setObjectName(QStringLiteral("copy-source-sheet"));
    setWindowTitle(QStringLiteral("Copia una fórmula"));
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(0);
    auto* head = new QWidget(column);
    auto* headLayout = new QVBoxLayout(head);
    headLayout->setContentsMargins(24, 0, 24, 8);
    headLayout->setSpacing(4);
    headLayout->addWidget(textLabel(QStringLiteral("Copia una fórmula"), {.style = &TextStyles::titleLarge},
                                    head, QStringLiteral("copy-source-title")));
    headLayout->addWidget(
        new InlineNote(QStringLiteral("Només es copien els blocs i els pesos, no les activitats."),
                       QStringLiteral("info_outline"), nullptr, head, QStringLiteral("copy-source-note")));
    // Copying adds to the term's blocks instead of replacing them, so the teacher is told before
    // choosing.
    if (termHasBlocks)
        headLayout->addWidget(new InlineNote(
            QStringLiteral("Els blocs s'afegiran als que ja té aquest trimestre."),
            QStringLiteral("playlist_add"), nullptr, head, QStringLiteral("copy-source-append-note")));
    layout->addWidget(head);

    // With no rows there is nothing to click, so the sheet can only be dismissed and the choice
    // stays empty.
    if (m_sources.isEmpty()) {
        layout->addSpacing(24);
        layout->addWidget(textLabel(QStringLiteral("Encara no hi ha cap altra fórmula per copiar."),
                                    {.color = &ColorScheme::onSurfaceVariant, .alignment = Qt::AlignCenter},
                                    column, QStringLiteral("copy-source-empty")));
        layout->addSpacing(24);
    } else {
        QScrollArea* scroll = seeThroughScrollArea(column);
        auto* list = new QWidget();
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(8, 0, 8, 0);
        rows->setSpacing(0);
        // A pointer to the colour's member, not the colour itself: the icon code looks it up in
        // the current theme each time it runs.
        const QColor ColorScheme::*muted = &ColorScheme::onSurfaceVariant;
        for (int i = 0; i < m_sources.size(); ++i) {
            const FormulaSource& source = m_sources.at(i);
            auto* row = new ListTile(copySourceTitle(source, groupId, course),
                                     formulaSummary(source.categories), list);
            row->setObjectName(QStringLiteral("copy-source-%1").arg(i));
            row->setClickable(true);
            auto* icon = new QLabel(row);
            icon->setFixedSize(24, 24);
            const QString symbol =
                source.group.id == groupId ? QStringLiteral("history") : QStringLiteral("groups");
            // The symbol is captured by value because the lambda can run again long after this
            // loop pass has ended.
            followTheme(icon, [symbol, muted](QWidget* w) {
                static_cast<QLabel*>(w)->setPixmap(
                    symbolIcon(symbol, currentTheme().scheme.*muted, 24).pixmap(24, 24));
            });
            row->setLeading(icon);
            // The choice is stored before accept(), since accepting ends the dialog and the
            // waiting coroutine reads chosen() next.
            connect(row, &ListTile::clicked, this, [this, i] {
                m_chosen = m_sources.at(i);
                accept();
            });
            rows->addWidget(row);
        }
        rows->addStretch(1);
        scroll->setWidget(list);
        // This has to follow setWidget(), which turns the background fill on for the widget it
        // receives.
        list->setAutoFillBackground(false);
        // Tall enough for a few rows; the sheet stops at 90 % of the window.
        scroll->setMinimumHeight(std::min<int>(int(m_sources.size()), 5) * 72);
        // The stretch gives the list the spare height above its minimum, which is 144 for two rows
        // and 360 for five or more.
        layout->addWidget(scroll, 1);
    }
    contentLayout()->addWidget(new ResponsiveCenter(column, 720, panel()));
}

QCoro::Task<std::optional<FormulaSource>> chooseCopySource(QWidget* context, QList<FormulaSource> sources,
                                                           qint64 groupId, std::optional<int> course,
                                                           bool termHasBlocks) {
    // The pointer turns null if the sheet is destroyed while the dialog is awaited, for example
    // together with its parent.
    QPointer<CopySourceSheet> sheet =
        new CopySourceSheet(context, std::move(sources), groupId, course, termHasBlocks);
    const int result = co_await openDialog(sheet);
    if (!sheet)
        co_return std::nullopt;
    std::optional<FormulaSource> chosen = result == QDialog::Accepted ? sheet->chosen() : std::nullopt;
    // The choice was copied out above, so the sheet may go. Deletion waits for the event loop
    // because this coroutine may have been resumed from one of the sheet's own signals.
    sheet->deleteLater();
    co_return chosen;
}

} // namespace brevalo
