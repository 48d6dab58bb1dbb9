// The grades by block and activity and the competencies of the student page.

#include "base/format.h"
#include "data/reports/report_data.h"
#include "domain/day_format.h"
#include "features/reports/widgets/report_widgets.h"
#include "features/reports/widgets/student_section_parts.h"
#include "features/reports/widgets/student_sections.h"
#include "l10n/app_localizations.h"
#include "ui/error_reporting.h"
#include "ui/feedback.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/score_badge.h"
#include "ui/widgets/screen_parts.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <optional>

namespace brevalo {

namespace {

// Not wrapped, since it stands as the short trailing text of a tile. The colour goes through the
// theme callback because reportMutedColor() gives the colour of the current theme only.
QLabel* mutedSmall(const QString& text, QWidget* parent, const QString& name = {}) {
    QLabel* label = textLabel(text, {.style = &TextStyles::bodySmall, .wrap = false}, parent, name);
    followTheme(label, [](QWidget* w) { setTextColor(w, reportMutedColor()); });
    return label;
}

// The values of the map are optional themselves, so there are two ways to have no score: no entry
// for the id, or an entry without a value. Both come out as nullopt here, and callers need a
// single check.
std::optional<double> scoreIn(const ScoreMap& map, qint64 id) {
    const std::optional<double>* found = map.find(id);
    return found ? *found : std::nullopt;
}

} // namespace

// ---- blocks --------------------------------------------------------------------------------------

BlocksCard::BlocksCard(QWidget* parent) : StudentSection(parent) {
    setObjectName(QStringLiteral("blocks-card"));
    // The holder starts without a parent and is adopted by the section card through its layout. It
    // is also passed to setFrame, so it must be the same widget in both places.
    auto* holder = new QWidget();
    setFrame(new ReportSectionCard(QStringLiteral("account_tree"), QStringLiteral("Notes per blocs"), holder,
                                   QMargins(16, 16, 16, 12), this),
             holder);
}

QWidget* BlocksCard::build() {
    const GroupTermResults& r = results();
    // Without categories there are no blocks to list, so a single explanatory line takes the place
    // of the whole column.
    if (r.categories.isEmpty())
        return new ReportMutedText(QStringLiteral("Aquest trimestre encara no té fórmula d'avaluació"));
    QVBoxLayout* rows = nullptr;
    QWidget* column = sectionColumn(nullptr, 0, &rows);
    for (const GradeCategory& block : r.categories)
        rows->addWidget(blockTile(block, column));
    return column;
}

QWidget* BlocksCard::blockTile(const GradeCategory& block, QWidget* parent) {
    const GroupTermResults& r = results();
    const StudentTermData& d = data();
    const AppLocalizations& l10n = catalan();
    // Activities refer to their block by categoryId, so each block picks its own out of the term's
    // full list, in the order of that list.
    QList<Activity> activities;
    for (const Activity& a : r.activities)
        if (a.categoryId == block.id)
            activities.append(a);
    // A block of daily points is described by the student's net points, the other kinds by how
    // many activities they hold: a block with three activities shows the count 3.
    const QString detail = block.kind == CategoryKind::dailyPoints
                               ? l10n.reportsDailyPointsDetail(formatPoints(d.netPoints))
                               : l10n.reportsActivitiesCount(int(activities.size()));
    auto* header = sectionTile(block.name, l10n.reportsBlockWeight(formatWeight(block.weight)) +
                                               QStringLiteral(" · ") + detail);
    header->setObjectName(QStringLiteral("report-block-%1").arg(block.id));
    const CategoryResult* result = d.result.category(int(block.id));
    // A block with no result and a result with no score look the same to the teacher: both end in
    // "Sense nota" instead of a badge.
    const std::optional<double> score = result ? result->score : std::nullopt;
    if (score)
        header->setTrailing(new ScoreBadge(score, r.scale(), false, false, false));
    else
        header->setTrailing(mutedSmall(QStringLiteral("Sense nota"), nullptr));

    QVBoxLayout* rows = nullptr;
    QWidget* children = sectionColumn(nullptr, 0, &rows);
    rows->setContentsMargins(24, 0, 0, 4);
    if (activities.isEmpty()) {
        auto* none = new ReportMutedText(l10n.reportsActivitiesCount(0), children);
        none->setContentsMargins(12, 4, 8, 8);
        rows->addWidget(none);
    }
    for (const Activity& a : activities)
        rows->addWidget(activityTile(a, children));
    // Tiles are made anew at each build, so the open state cannot live in them. m_expanded holds
    // the ids of the open blocks and gives the new tile its starting state; without it a rebuild
    // would close what the teacher had opened.
    auto* tile = new CollapsibleTile(header, children, m_expanded.contains(block.id), parent);
    // The id is copied out because `block` is a reference into the results, while the connection
    // lives as long as the tile.
    const qint64 id = block.id;
    connect(tile, &CollapsibleTile::expandedChanged, this, [this, id](bool open) {
        if (open)
            m_expanded.insert(id);
        else
            m_expanded.remove(id);
    });
    return tile;
}

QWidget* BlocksCard::activityTile(const Activity& activity, QWidget* parent) {
    const GroupTermResults& r = results();
    const StudentTermData& d = data();
    const AppLocalizations& l10n = catalan();
    const bool rubric = activity.type == ActivityType::rubric;
    // find gives a pointer that is null when the student has no result for this rubric. The label
    // function takes an optional, so the result is copied into one.
    const RubricResult* rubricResult = d.rubricResults.find(activity.id);
    const std::optional<RubricResult> rubricValue =
        rubricResult ? std::optional<RubricResult>(*rubricResult) : std::nullopt;
    QString subtitle = formatDayCompact(activity.day) + QStringLiteral(" · ") +
                       activityScoreLabel(activity, r.grade(activity.id, d.student.id), l10n, rubricValue);
    // The second line of the subtitle, assessed out of total, appears only for a rubric that has a
    // result for this student; the tile stays at one line otherwise.
    if (rubric && rubricResult)
        subtitle +=
            QLatin1Char('\n') + l10n.reportsRubricProgress(rubricResult->assessed, rubricResult->total);
    auto* tile = sectionTile(activity.name, subtitle, parent);
    tile->setObjectName(QStringLiteral("report-activity-%1").arg(activity.id));
    tile->setLeading(symbolLabel(rubric ? QStringLiteral("grid_on") : QStringLiteral("assignment"),
                                 reportMutedColor, 22, nullptr));
    // The badge takes the score from the student's term data, while the subtitle above is built
    // from the grade itself; a missing score shows the missing-value sign.
    const std::optional<double> score = d.score(activity.id);
    if (score)
        tile->setTrailing(new ScoreBadge(score, r.scale(), false, false, false));
    else
        tile->setTrailing(mutedSmall(kMissingValue, nullptr));
    tile->setClickable(true);
    // The activity is captured by value: the argument is a reference to an element of a list local
    // to blockTile, which is gone by the time of a click.
    connect(tile, &ListTile::clicked, this, [this, activity] { openActivity(activity); });
    return tile;
}

// A rubric opens the assessment of this very student, so its route carries the student id; other
// activities open their own page for the group. Group and student are read at the click, not when
// the tile was built.
void BlocksCard::openActivity(const Activity& activity) {
    const qint64 groupId = results().group.id;
    const QString target = activity.type == ActivityType::rubric
                               ? location::rubricAssess(groupId, activity.id, data().student.id)
                               : location::activity(groupId, activity.id);
    // A click handler cannot wait for a coroutine, so the navigation is started and left to run by
    // itself.
    runDetached(pushShowingSnack(this, target));
}

// ---- competencies --------------------------------------------------------------------------------

namespace {

// The code in bold, then " · " and the description cut to `kept` characters ("…" after a cut).
QString competencyTitle(const Competency& c, std::optional<qsizetype> kept = std::nullopt) {
    const QString description = c.description.trimmed();
    // The title is shown as rich text, so code and description are escaped; a "<" in them would
    // otherwise be read as markup.
    QString html = QStringLiteral("<b>%1</b>").arg(c.code.toHtmlEscaped());
    if (description.isEmpty())
        return html;
    if (!kept || *kept >= description.size())
        return html + QStringLiteral(" · ") + description.toHtmlEscaped();
    // The cut comes before the escaping, so an entity such as "&amp;" is never split and `kept`
    // counts characters of the description, not of the HTML. Trimming again drops a space left at
    // the cut: "Resol problemes" with 6 kept gives "Resol " and so "Resol…".
    return html + QStringLiteral(" · ") + description.left(*kept).trimmed().toHtmlEscaped() +
           QStringLiteral("…");
}

// Keeps a competency's title to at most `lines` lines of its label's width, the last one ending in
// "…" when the description is cut; laid out again when the width changes.
class TitleLines : public QObject {
public:
    // The label is the parent of this object and deletes it, so callers create it with new and
    // keep no pointer. The text must not be set on the label from elsewhere, since the next fit()
    // replaces it.
    TitleLines(QLabel* label, Competency competency, int lines)
        : QObject(label), m_label(label), m_competency(std::move(competency)), m_lines(lines) {
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        label->installEventFilter(this);
        fit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Width and font are what decide where lines break. The event is only observed: the base
        // call lets it go on to the label.
        if (watched == m_label && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    // Measures in a separate document so that trial texts never reach the label. Font and width
    // are the label's, and the document's own margin is removed because it would narrow the lines
    // and raise the count.
    int linesAt(const QString& html, int width) const {
        QTextDocument document;
        document.setDefaultFont(m_label->font());
        document.setDocumentMargin(0);
        document.setHtml(html);
        document.setTextWidth(width);
        document.size(); // lays the text out
        int count = 0;
        // Each block has its own layout with its own lines, so the total is the sum over the
        // blocks.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            count += block.layout() != nullptr ? block.layout()->lineCount() : 0;
        return count;
    }

    void fit() {
        const int width = m_label->contentsRect().width();
        QString html = competencyTitle(m_competency);
        // Before the label has a width nothing can be measured, so the full title is set and the
        // first resize fits it. A title that already fits skips the search.
        if (width > 0 && linesAt(html, width) > m_lines) {
            // The longest start of the description that fits with its "…".
            qsizetype low = 0;
            // The trimmed length, as competencyTitle cuts the trimmed description too; the two
            // must agree.
            qsizetype high = m_competency.description.trimmed().size();
            // Binary search: `low` is a length known to fit, or 0, and nothing above `high` fits.
            // With 10 characters of which 6 fit, it tries 5 (fits), 8 (no), 6 (fits) and 7 (no),
            // and ends at 6. Length 0 is not tried: if even that is too long, the title is the
            // code and "…".
            while (low < high) {
                // Rounded up so that the range always shrinks. With low 4 and high 5, rounding
                // down would try 4 again and, as it fits, loop forever.
                const qsizetype middle = (low + high + 1) / 2;
                if (linesAt(competencyTitle(m_competency, middle), width) <= m_lines)
                    low = middle;
                else
                    high = middle - 1;
            }
            html = competencyTitle(m_competency, low);
        }
        // Most resizes leave the cut where it was; setting the same text again would only ask for
        // another layout.
        if (m_label->text() != html)
            m_label->setText(html);
    }

    QLabel* m_label;
    Competency m_competency;
    int m_lines;
};

QWidget* criterionRow(const EvaluationCriterion& criterion, std::optional<double> average, GradeScale scale,
                      QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("report-criterion-%1").arg(criterion.id));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 4, 8, 4);
    line->setSpacing(8);
    QLabel* code = textLabel(
        criterion.code,
        {.style = &TextStyles::bodyMedium, .color = &ColorScheme::primary, .wrap = false, .bold = true}, row);
    // A fixed width for the code makes the descriptions of all rows start at the same place.
    code->setFixedWidth(40);
    line->addWidget(code, 0, Qt::AlignTop);
    line->addWidget(textLabel(criterion.description.trimmed(), {.style = &TextStyles::bodyMedium}, row), 1);
    line->addWidget(new ScoreBadge(average, scale, false, false, false, row), 0, Qt::AlignVCenter);
    return row;
}

} // namespace

CompetenciesCard::CompetenciesCard(QWidget* parent) : StudentSection(parent) {
    setObjectName(QStringLiteral("competencies-card"));
    auto* holder = new QWidget();
    setFrame(new ReportSectionCard(QStringLiteral("military_tech"), QStringLiteral("Competències"), holder,
                                   QMargins(16, 16, 16, 12), this),
             holder);
}

// Compares the current input with the next one over just the parts that build() draws from. A new
// value used in build() has to be added here too, or a change in it alone would count as the same
// content.
bool CompetenciesCard::sameContent(const StudentSectionInput& next) const {
    const GroupTermResults& a = results();
    const GroupTermResults& b = next.r();
    const StudentTermData& x = data();
    const StudentTermData& y = next.data();
    return a.competencies == b.competencies && a.criteria == b.criteria && a.scale() == b.scale() &&
           x.competencyAverages == y.competencyAverages && x.criterionAverages == y.criterionAverages &&
           x.personalCompetencies == y.personalCompetencies && x.personalAverages == y.personalAverages;
}

QWidget* CompetenciesCard::build() {
    const GroupTermResults& r = results();
    const StudentTermData& d = data();
    const GradeScale scale = r.scale();
    QVBoxLayout* rows = nullptr;
    QWidget* column = sectionColumn(nullptr, 0, &rows);
    // Adds one competency as a row, for the group's competencies and the student's personal ones
    // alike. It captures the locals of build() by reference, so it may only be called inside
    // build(); the connection made in it captures the id by value for that reason.
    const auto addScore = [&](const Competency& c, std::optional<double> average,
                              const QList<EvaluationCriterion>& criteria, const QString& name) {
        auto* header = sectionTile(QString(), QString());
        header->setObjectName(name);
        // The visible title may be cut to three lines, so the accessible name carries the full
        // description.
        header->setAccessibleName(c.code + QLatin1Char(' ') + c.description.trimmed());
        new TitleLines(header->titleLabel(), c, 3);
        header->setTrailing(new ScoreBadge(average, scale, false, true, false));
        // With no criteria there is nothing to unfold: the header goes into the column as a plain
        // row, without a collapsible tile around it.
        if (criteria.isEmpty()) {
            header->setParent(column);
            rows->addWidget(header);
            return;
        }
        // Counts the criteria that have an average for this student: with four criteria and three
        // averages the subtitle gets 3 and 4.
        int evaluated = 0;
        for (const EvaluationCriterion& criterion : criteria)
            if (scoreIn(d.criterionAverages, criterion.id))
                ++evaluated;
        // The tile was made with an empty subtitle, so its label is filled, given its font and
        // shown by hand here.
        header->subtitleLabel()->setText(
            catalan().reportsCriteriaEvaluated(evaluated, deNumber(criteria.size())));
        header->subtitleLabel()->setFont(currentTheme().text.bodySmall);
        header->subtitleLabel()->show();
        QVBoxLayout* criterionRows = nullptr;
        QWidget* children = sectionColumn(nullptr, 0, &criterionRows);
        criterionRows->setContentsMargins(24, 0, 0, 4);
        for (const EvaluationCriterion& criterion : criteria)
            criterionRows->addWidget(
                criterionRow(criterion, scoreIn(d.criterionAverages, criterion.id), scale, children));
        auto* tile = new CollapsibleTile(header, children, m_expanded.contains(c.id), column);
        const qint64 id = c.id;
        connect(tile, &CollapsibleTile::expandedChanged, this, [this, id](bool open) {
            if (open)
                m_expanded.insert(id);
            else
                m_expanded.remove(id);
        });
        rows->addWidget(tile);
    };
    for (const Competency& c : r.competencies) {
        // Criteria come as one list for the whole term and are matched to their competency by
        // competencyId.
        QList<EvaluationCriterion> criteria;
        for (const EvaluationCriterion& criterion : r.criteria)
            if (criterion.competencyId == c.id)
                criteria.append(criterion);
        addScore(c, scoreIn(d.competencyAverages, c.id), criteria,
                 QStringLiteral("report-competency-%1").arg(c.id));
    }
    // Personal competencies have their own averages and pass no criteria, so they never enter
    // m_expanded. The different object name keeps them apart from a group competency with the same
    // id.
    for (const Competency& c : d.personalCompetencies)
        addScore(c, scoreIn(d.personalAverages, c.id), {},
                 QStringLiteral("report-personal-competency-%1").arg(c.id));
    return column;
}

} // namespace brevalo
