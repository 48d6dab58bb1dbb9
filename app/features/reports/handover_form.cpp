/*
 * Builds two bodies of the handover page: the form with its notes, and a notice for when the notes
 * could not be read. The views are made anew on each call, but the group note's editor is a member
 * and is moved into the new form instead of being made again, so its text outlives the old one.
 * The course picker is shared by both views, which lets the user switch course even after a failed
 * read.
 */
#include "features/reports/handover_screen.h"

#include "domain/school_year.h"
#include "features/reports/handover_widgets.h"
#include "features/reports/widgets/report_widgets.h"
#include "l10n/app_localizations.h"
#include "l10n/friendly_error.h"
#include "ui/error_reporting.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// The views of the handover page's body.

namespace brevalo {

namespace {

QLabel* handoverMutedLine(const QString& text, QWidget* parent) {
    return textLabel(text, {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant},
                     parent);
}

} // namespace

// Only the subject phrase depends on the stage: primary reads "les notes de l'àrea", the others
// "les notes de la matèria".
QString HandoverScreen::introFor(CurriculumStage stage) {
    const QString subject =
        stage == CurriculumStage::primary ? QStringLiteral("de l'àrea") : QStringLiteral("de la matèria");
    return QStringLiteral("Un PDF per al docent que tindrà el grup el curs vinent: com és el grup i, de cada "
                          "alumne, les notes %1 (de cada trimestre i la final), les faltes, els punts i les "
                          "competències on li ha costat més.")
        .arg(subject);
}

QWidget* HandoverScreen::buildCourse(const QList<int>& choices, QWidget* parent) {
    // m_course must hold a course by the time this is called.
    const int selected = *m_course;
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // With no choice or a single one there is nothing to pick, so the course stands as plain text
    // with a calendar icon. From two on, a picker appears.
    if (choices.size() < 2) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        auto* icon = new QLabel(box);
        icon->setFixedSize(24, 24);
        followTheme(icon, [](QWidget* w) {
            static_cast<QLabel*>(w)->setPixmap(
                symbolIcon(QStringLiteral("calendar_today"), currentTheme().scheme.primary, 24)
                    .pixmap(24, 24));
        });
        row->addWidget(icon);
        row->addWidget(textLabel(m_l10n->handoverPdfCourse(courseLabel(selected)),
                                 {.style = &TextStyles::titleSmall}, box,
                                 QStringLiteral("handover-course-line")),
                       1);
        column->addLayout(row);
        return box;
    }
    column->addWidget(
        textLabel(QStringLiteral("Curs de l'informe"), {.style = &TextStyles::titleSmall}, box));
    auto* choice = new HandoverCourseChoice(choices, selected, box);
    connect(choice, &HandoverCourseChoice::courseChosen, this,
            [this](int year) { runDetached(changeCourse(year)); });
    column->addWidget(choice);
    return box;
}

QWidget* HandoverScreen::buildForm(CurriculumStage stage, const QList<int>& choices) {
    ScrollColumn page = scrollColumn({.maxWidth = 720, .margins = QMargins(16, 16, 16, 24)}, nullptr,
                                     QStringLiteral("handover-form"));
    m_scroll = page.scroll;
    QVBoxLayout* column = page.layout;
    QWidget* host = page.column;

    m_intro = textLabel(introFor(stage), {.style = &TextStyles::bodyMedium}, host,
                        QStringLiteral("handover-intro"));
    column->addWidget(m_intro);
    column->addSpacing(12);
    column->addWidget(new HandoverPrivacyNotice(host));
    column->addSpacing(16);
    column->addWidget(buildCourse(choices, host));
    column->addSpacing(16);

    // The one editor is reused in every form. It is detached from its old parent first, so that
    // deleting the former form doesn't take the note with it.
    m_groupNote->setParent(nullptr);
    auto* groupCard = new ReportSectionCard(QStringLiteral("groups"), QStringLiteral("Com és el grup"),
                                            m_groupNote, QMargins(16, 14, 16, 16), host);
    groupCard->setObjectName(QStringLiteral("handover-group-card"));
    // Detaching hid the editor, and it stays hidden in its new card unless shown.
    m_groupNote->show();
    column->addWidget(groupCard);
    column->addSpacing(16);

    auto* lines = new QWidget();
    auto* linesColumn = new QVBoxLayout(lines);
    linesColumn->setContentsMargins(0, 0, 0, 0);
    linesColumn->setSpacing(0);
    linesColumn->addWidget(handoverMutedLine(
        QStringLiteral(
            "Si vols, una línia per als alumnes que calgui: on seure, què li va bé, què s'ha de vigilar…"),
        lines));
    for (const Student& student : std::as_const(m_students)) {
        linesColumn->addSpacing(12);
        const QString label = handoverStudentLabel(student);
        auto* caption =
            textLabel(label, {.style = &TextStyles::labelLarge, .color = &ColorScheme::onSurfaceVariant},
                      lines, QStringLiteral("handover-student-label-%1").arg(student.id));
        HandoverNoteEdit* edit = controllerFor(student);
        // Same move as for the group note: a new parent hides the editor, hence the show().
        edit->setParent(lines);
        edit->show();
        // The buddy ties the caption to its editor for keyboard focus and assistive tools.
        caption->setBuddy(edit);
        linesColumn->addWidget(caption);
        linesColumn->addSpacing(4);
        linesColumn->addWidget(edit);
    }
    auto* studentsCard =
        new ReportSectionCard(QStringLiteral("person"), QStringLiteral("Per al professor nou"), lines,
                              QMargins(16, 14, 16, 16), host);
    studentsCard->setObjectName(QStringLiteral("handover-students-card"));
    column->addWidget(studentsCard);
    column->addSpacing(12);
    column->addWidget(
        handoverMutedLine(QStringLiteral("El que escrius es guarda en aquest aparell i a les còpies de "
                                         "seguretat, per si tornes a fer l'informe."),
                          host));
    column->addStretch(1);
    return page.scroll;
}

QWidget* HandoverScreen::buildReadFailure(const QList<int>& choices) {
    // These pointed into the form, which this view replaces; null keeps the rest of the screen
    // from using widgets that are no longer there.
    m_scroll = nullptr;
    m_intro = nullptr;
    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("handover-read-failed"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    // Below two choices the course row is left out altogether, unlike on the form, which then
    // shows it as text.
    if (choices.size() >= 2) {
        // As wide as on the form: up to 720 pixels, centred.
        auto* row = new QHBoxLayout();
        QWidget* course = buildCourse(choices, box);
        course->setMaximumWidth(720);
        row->addStretch(1);
        // The factor of 100 against 1 on either side gives the box nearly all the width until it
        // reaches 720; what is left over is then split between the two sides. In 1000 pixels that
        // is about 140 each.
        row->addWidget(course, 100);
        row->addStretch(1);
        column->addLayout(row);
    }
    auto* retry = pushButton(QStringLiteral("Torna-ho a provar"),
                             {.kind = ButtonKind::tonal, .symbol = QStringLiteral("refresh")}, nullptr,
                             QStringLiteral("handover-read-retry"));
    // The failed course and its error are cleared before the rebuild, so that it starts without
    // the record of the failure.
    connect(retry, &QPushButton::clicked, this, [this] {
        m_failedCourse.reset();
        m_readError = nullptr;
        rebuild();
    });
    // Without a stored error the detail stays empty, and the text below begins with the line
    // break.
    const QString detail = m_readError ? friendlyError(FailureRef(m_readError), *m_l10n) : QString();
    column->addWidget(
        new EmptyState(QStringLiteral("error"), QStringLiteral("No s'han pogut llegir les notes"),
                       detail +
                           QStringLiteral("\nNo s'hi pot escriure fins que es puguin llegir, perquè no es "
                                          "perdi el que hi ha desat."),
                       retry, box),
        1);
    return box;
}

} // namespace brevalo
