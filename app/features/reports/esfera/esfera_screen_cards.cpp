// The cards of the esfer@ page: which grades, which columns, which students, and the bookmarklet.
#include "features/reports/esfera/esfera_screen.h"

#include "features/reports/esfera/esfera_screen_state.h"
#include "features/reports/widgets/report_widgets.h"
#include "ui/desktop_conventions.h"
#include "ui/error_reporting.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/guide_link.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/weight_choice.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// Gives back the content widget and, through the reference, its layout. The widget has no parent
// yet; the section card receives it as its content.
QWidget* esferaCardColumn(QVBoxLayout*& layout) {
    auto* content = new QWidget();
    layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    return content;
}

// A section card of the page, keyed for tests.
QWidget* sectionCard(const QString& symbol, const QString& title, QWidget* content, const QString& key,
                     QWidget* parent) {
    auto* card = new ReportSectionCard(symbol, title, content, QMargins(16, 16, 16, 16), parent);
    card->setObjectName(key);
    return card;
}

// The index is tested first, then the competency; a column with neither is the subject's. Index 2
// gives "esfera-column-custom-2", competency 14 gives "esfera-column-14". The key becomes the tick
// box's object name, by which focus is found again after a rebuild, so it must stay the same from
// one build to the next.
QString columnKey(const EsferaColumn& column) {
    if (column.index)
        return QStringLiteral("esfera-column-custom-%1").arg(*column.index);
    if (column.competencyId)
        return QStringLiteral("esfera-column-%1").arg(*column.competencyId);
    return QStringLiteral("esfera-column-subject");
}

// Both parts are trimmed first, so a last name of only spaces counts as missing and the first name
// stands alone, without a comma.
QString studentName(const EsferaStudentRow& row) {
    const QString last = row.lastName.trimmed();
    const QString first = row.firstName.trimmed();
    return last.isEmpty() ? first : last + QStringLiteral(", ") + first;
}

// The HTML goes in as it is, so callers escape names and grades beforehand. Both values are filled
// in by one arg() call, so a "%1" inside a name is not taken for a placeholder.
QString span(const QString& html, const QColor& color) {
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(color.name(), html);
}

// "Cognoms, Nom — AN · —", or why nothing of the student is copied.
QString studentText(const EsferaStudentRow& row, const std::optional<EsferaStudentRow>& shown) {
    const QColor muted = reportMutedColor();
    // Escaped once here, as each of the three results below is HTML.
    const QString name = studentName(row).toHtmlEscaped();
    const QString dash = QStringLiteral(" — ");
    // No shown row means the student is unticked: the name is struck through and no grades are
    // listed.
    if (!shown)
        return span(QStringLiteral("<s>") + name + QStringLiteral("</s>") + dash +
                        QStringLiteral("no es copia"),
                    muted);
    QStringList cells;
    bool any = false;
    // A missing grade keeps its place as a dash, so the cells stay in line with the ticked
    // columns: "AN" and nothing give "AN · —".
    for (const std::optional<QString>& cell : shown->cells) {
        any = any || cell.has_value();
        cells << (cell ? cell->toHtmlEscaped() : QStringLiteral("—"));
    }
    // Also the result when the row has no cells at all, since then nothing sets the flag.
    if (!any)
        return name + dash + span(QStringLiteral("(sense nota)"), muted);
    return name + dash + QStringLiteral("<b>") + cells.join(QStringLiteral(" · ")) + QStringLiteral("</b>");
}

} // namespace

// One chip per loaded term and one for the whole course. The marked chip follows the choice in
// effect, so after a fallback the chip matches the grades on the page.
QWidget* EsferaScreen::gradeChoiceCard(QWidget* parent) {
    Held& h = *m_held;
    auto* chips = new QWidget();
    choiceGroup(chips);
    auto* flow = new FlowLayout(chips, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // The id is captured by value in the connection, because the chip is pressed long after this
    // call has ended.
    auto addChip = [&](qint64 id, const QString& label, const QString& key) {
        auto* chip = new MarkedChoiceChip(label, h.effective == id, chips);
        chip->setObjectName(key);
        connect(chip, &MarkedChoiceChip::selectedPressed, this, [this, id] { choose(id); });
        flow->addWidget(chip);
    };
    for (const GroupTermResults& r : h.loaded)
        addChip(r.term.id, r.term.name, QStringLiteral("esfera-choice-%1").arg(r.term.id));
    // Id 0 is the value that choose() and showGrades() take for the whole course.
    addChip(0, QStringLiteral("Final de curs"), QStringLiteral("esfera-choice-course"));
    return sectionCard(QStringLiteral("calendar_today"), QStringLiteral("Quina nota"), chips,
                       QStringLiteral("esfera-grade-choice"), parent);
}

// Lists the columns of the full grades, not of the shown ones; otherwise an unticked column would
// vanish and could not be ticked again. Their order is the order in which the ticked ones are
// copied.
QWidget* EsferaScreen::columnsCard(QWidget* parent) {
    Held& h = *m_held;
    QVBoxLayout* column = nullptr;
    QWidget* content = esferaCardColumn(column);
    column->addWidget(esferaMutedText(
        QStringLiteral(
            "Van a les columnes de nota d'esfer@ d'esquerra a dreta: la primera marcada, a la primera; la "
            "segona, a la segona, i així. N'hi ha d'haver tantes com a esfer@ (el marcador ho comprova): "
            "desmarca les que esfer@ no tingui."),
        content));
    // Decides three things below: the bold note, the hint that columns can be customised, and the
    // wording of the button.
    const bool custom = h.customColumns.has_value();
    if (custom) {
        QLabel* line = esferaMutedText(QStringLiteral("Aquest grup té les columnes personalitzades."),
                                       content, QStringLiteral("esfera-custom-note"));
        QFont font = line->font();
        font.setBold(true);
        line->setFont(font);
        // Replaces the muted colour, so that the note stands out from the explanation above it.
        setThemeTextColor(line, &ColorScheme::onSurface);
        column->addWidget(line);
    }
    for (const EsferaColumn& c : h.grades->columns) {
        // The label is escaped because TickRow takes HTML; custom labels could hold characters
        // such as "<" or "&".
        auto* row = new TickRow(columnKey(c), esferaColumnLabel(c, h.primary).toHtmlEscaped(),
                                !h.hiddenColumns.contains(c), content);
        // The column is captured by value: the loop's reference points into the grades, which the
        // refresh caused by this very tick replaces.
        connect(row, &TickRow::toggled, this, [this, c](bool on) { setColumnShown(c, on); });
        column->addWidget(row);
    }
    if (!custom)
        column->addWidget(esferaMutedText(
            QStringLiteral(
                "Si a esfer@ les columnes de nota no són una per competència, les pots fer iguals."),
            content));
    QPushButton* edit = pushButton(custom ? QStringLiteral("Canvia les columnes personalitzades")
                                          : QStringLiteral("Personalitza les columnes"),
                                   {.kind = ButtonKind::text, .symbol = QStringLiteral("settings")}, content,
                                   QStringLiteral("esfera-columns-edit"));
    // The same condition as at the start of editColumns(), which needs the group's row to open the
    // editor.
    edit->setEnabled(h.groupRow.has_value());
    connect(edit, &QPushButton::clicked, this, [this] { runDetached(editColumns()); });
    column->addWidget(edit, 0, Qt::AlignLeft);
    return sectionCard(QStringLiteral("view_column"), QStringLiteral("Columnes"), content,
                       QStringLiteral("esfera-columns"), parent);
}

// Walks all students of the full grades and looks each up in the shown ones by id. One found there
// is ticked and lists its grades; one not found is unticked and struck through.
QWidget* EsferaScreen::studentsCard(QWidget* parent) {
    Held& h = *m_held;
    QVBoxLayout* column = nullptr;
    QWidget* content = esferaCardColumn(column);
    column->addWidget(esferaMutedText(QStringLiteral("Desmarca els que no vulguis passar."), content));
    // Holds pointers into the shown rows. That is fine within this method, as the shown grades
    // aren't changed while the card is built; the pointers must not be kept longer or captured by
    // a connection.
    QHash<qint64, const EsferaStudentRow*> shown;
    for (const EsferaStudentRow& row : h.shown->rows)
        shown.insert(row.studentId, &row);
    for (const EsferaStudentRow& row : h.grades->rows) {
        // Gives a null pointer for an unticked student, which decides both the text and the tick
        // below.
        const EsferaStudentRow* kept = shown.value(row.studentId);
        // The name comes from the full row but the grades from the shown one, so the text lists
        // just the grades of the ticked columns, as they will be copied.
        auto* tick = new TickRow(QStringLiteral("esfera-student-%1").arg(row.studentId),
                                 studentText(row, kept ? std::optional(*kept) : std::nullopt),
                                 kept != nullptr, content);
        // Only the id goes into the connection, since the rows are replaced at the next refresh.
        const qint64 id = row.studentId;
        connect(tick, &TickRow::toggled, this, [this, id](bool on) { setStudentShown(id, on); });
        column->addWidget(tick);
    }
    return sectionCard(QStringLiteral("people"), QStringLiteral("Alumnes"), content,
                       QStringLiteral("esfera-students"), parent);
}

// Has three states: still loading, with the button disabled and no message; ready, with the button
// enabled; and failed, with the button disabled and an error under it. loadBookmarklet() refreshes
// the page when it ends, which builds the card again in its new state.
QWidget* EsferaScreen::bookmarkletCard(QWidget* parent) {
    Held& h = *m_held;
    QVBoxLayout* column = nullptr;
    QWidget* content = esferaCardColumn(column);
    column->setSpacing(10);
    column->addWidget(esferaMutedText(
        QStringLiteral(
            "El marcador és una adreça d'interès (o un preferit) del navegador que posa les notes a "
            "esfer@. Només cal crear-lo una vegada, al navegador on obres esfer@."),
        content));
    QPushButton* copy = pushButton(QStringLiteral("Copia el marcador"),
                                   {.kind = ButtonKind::outlined, .symbol = QStringLiteral("bookmark")},
                                   content, QStringLiteral("esfera-copy-bookmarklet"));
    // Matches the check in copyBookmarklet(), which returns without copying while there is no URL.
    copy->setEnabled(h.bookmarkletUrl.has_value());
    connect(copy, &QPushButton::clicked, this, [this] { runDetached(copyBookmarklet()); });
    column->addWidget(copy);
    // The message asks to reopen the page because the URL is loaded only from the constructor; the
    // page's own retry computes the results again but does not load the bookmarklet.
    if (h.bookmarkletFailed)
        column->addWidget(
            textLabel(QStringLiteral("No s'ha pogut preparar el marcador. Tanca aquesta pantalla i "
                                     "torna-hi."),
                      {.color = &ColorScheme::error}, content, QStringLiteral("esfera-bookmarklet-error")));
    // The name given to the bookmark here is also quoted in the page's introduction and in
    // esferaStepsCard(), so a new name must be changed in all three.
    column->addWidget(numberedSteps(
        {QStringLiteral("Prem «Copia el marcador»."),
         QStringLiteral(
             "Obre el gestor d'adreces d'interès o de preferits del navegador (Ctrl+Maj+O) i afegeix-ne "
             "una de nova."),
         QStringLiteral(
             "De nom, posa «Brevalo → esfer@»; a l'adreça (URL), enganxa el que has copiat, i desa-la.")},
        content));
    column->addWidget(
        esferaMutedText(QStringLiteral("El marcador no prem mai «Desa», no es connecta enlloc i no "
                                       "guarda res. Si alguna nota no quadra, no canvia res."),
                        content));
    column->addWidget(new GuideLinkButton(WebGuide::esfera, content), 0, Qt::AlignLeft);
    return sectionCard(QStringLiteral("bookmark"), QStringLiteral("Primer cop: crea el marcador"), content,
                       QStringLiteral("esfera-bookmarklet"), parent);
}

// Put on the page by showGrades() only when the grades are numbers. It only explains the rounding:
// 6.5 becomes 7, while 4.7 becomes 4 so that a fail doesn't turn into a pass. The calculation is
// done elsewhere, so a change there needs a change in this text.
QWidget* esferaNumbersNotice() {
    auto* notice = new EsferaNotice(
        QStringLiteral("push_pin"), QStringLiteral("Batxillerat: notes amb números"),
        QStringLiteral(
            "Cada nota es copia com un número de l'1 al 10. Es fa amb la nota que veus: de 5 amunt, "
            "s'arrodoneix a l'enter més proper (un 6,5 és un 7); per sota de 5, cap avall (un 4,7 és "
            "un 4), perquè cap suspès no passi a aprovat. Si vas crear el marcador amb una versió de "
            "Brevalo anterior a la 1.0.21, torna'l a crear."));
    notice->setObjectName(QStringLiteral("esfera-numbers-notice"));
    return notice;
}

// Has no parent yet; it gets one when showGrades() puts it in a column, where it stands directly
// above the students it is about.
QWidget* esferaNamesNotice() {
    auto* notice = new EsferaNotice(
        QStringLiteral("how_to_reg"), QStringLiteral("Cada nota va al seu alumne pel nom"),
        QStringLiteral(
            "El marcador busca a esfer@ cada alumne de la llista pels cognoms i el nom (els accents, les "
            "majúscules i els guions no compten), i et dirà els que no trobi i els d'esfer@ que no siguin "
            "aquí. Als alumnes de baixa d'esfer@ (en cursiva) no els toca mai."));
    notice->setObjectName(QStringLiteral("esfera-names-notice"));
    return notice;
}

// Uses nothing of the page's state, so it is a free function and looks the same for each choice.
// Like the notices, it is made without a parent, and it goes after the bookmarklet card, since its
// steps need the bookmark to exist.
QWidget* esferaStepsCard() {
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(numberedSteps(
        {QStringLiteral("A esfer@, obre «Qualificacions per grup i matèria»."),
         QStringLiteral("Clica el marcador «Brevalo → esfer@»: a sobre de la taula surt un quadre."),
         QStringLiteral("Enganxa-hi les notes amb Ctrl+V."),
         QStringLiteral("Prem «Posa les notes». El marcador diu quants alumnes ha trobat i quins no."),
         QStringLiteral("Revisa-ho (les notes que han canviat surten en groc) i prem «Desa» d'esfer@. Fins "
                        "aleshores, a esfer@ no es guarda res.")},
        content));
    column->addWidget(new GuideLinkButton(WebGuide::esfera, content), 0, Qt::AlignLeft);
    return sectionCard(QStringLiteral("checklist"), QStringLiteral("Com es posen a esfer@"), content,
                       QStringLiteral("esfera-steps"), nullptr);
}

} // namespace brevalo
