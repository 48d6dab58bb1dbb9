/*
 * Builds the fixed pieces of the formula page: the weight total with its bar and hint, the card
 * that explains the grade, and the page of an empty term. Icon, colour, wording and hint of a
 * total all follow from weightTotalStatus on the same number, so they agree with each other. The
 * widgets take their data in the constructor and have no setters, so a new total or a change of
 * busy needs a new widget. EmptyFormula changes no data itself: it reports the choice through
 * signals and its owner acts on it.
 */
#include "features/formula/formula_parts.h"

#include "base/format.h"
#include "l10n/app_localizations.h"
#include "ui/style.h"
#include "ui/widgets/card.h"
#include "ui/widgets/inline_note.h"
#include "ui/widgets/responsive_center.h"
#include "ui/widgets/screen_parts.h"
#include "ui/widgets/symbol_label.h"
#include "ui/widgets/symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brevalo {

namespace {

// The filled part over the same colour at 18 %.
class WeightProgress : public QWidget {
public:
    // The height of 8 goes with the corner radius of 4 in paintEvent, which makes both ends half
    // circles.
    WeightProgress(double progress, WeightTotalStatus status, QWidget* parent)
        : QWidget(parent), m_progress(progress), m_status(status) {
        setObjectName(QStringLiteral("weight-total-progress"));
        setFixedHeight(8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    double progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent*) override {
        // Looked up in each paint and not stored, so a repaint after a theme change is enough to
        // get the right colour.
        const QColor color = weightStatusColor(m_status, currentTheme().brightness);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(color, 0.18));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        // At 0 just the pale track shows. Otherwise the filled part is a share of the width: 300
        // pixels at a progress of 0.8 give 240, painted over the track.
        if (m_progress > 0) {
            p.setBrush(color);
            p.drawRoundedRect(QRectF(0, 0, width() * m_progress, height()), 4, 4);
        }
    }

private:
    double m_progress;
    WeightTotalStatus m_status;
};

} // namespace

QColor weightStatusColor(WeightTotalStatus status, Brightness brightness) {
    const bool dark = brightness == Brightness::dark;
    switch (status) {
    case WeightTotalStatus::over:
        return dark ? QColor(0xE5, 0x73, 0x73) : QColor(0xC6, 0x28, 0x28);
    case WeightTotalStatus::under:
        return QColor(0xF9, 0xA8, 0x25);
    case WeightTotalStatus::complete:
        return dark ? QColor(0x81, 0xC7, 0x84) : QColor(0x2E, 0x7D, 0x32);
    }
    // Reached only by a value outside the three enumerators, and gives an invalid QColor.
    return {};
}

// Each difference is taken so that it comes out positive: 80 passes 80 and 100 - 80 = 20 to the
// missing text, 110 passes 110 and 110 - 100 = 10 to the excess text.
QString weightTotalLabel(double total) {
    const AppLocalizations& l10n = AppLocalizations::of();
    switch (weightTotalStatus(total)) {
    case WeightTotalStatus::complete:
        return l10n.formulaTotalComplete(formatWeight(total));
    case WeightTotalStatus::under:
        return l10n.formulaTotalMissing(formatWeight(total), formatWeight(100 - total));
    case WeightTotalStatus::over:
        return l10n.formulaTotalExcess(formatWeight(total), formatWeight(total - 100));
    }
    return {};
}

// The status is derived once, here; m_total is kept for progress().
WeightTotalBar::WeightTotalBar(double total, QWidget* parent)
    : QWidget(parent), m_total(total), m_status(weightTotalStatus(total)) {
    setObjectName(QStringLiteral("weight-total-bar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(22, 22);
    // Under and over share the warning symbol; the colour and the label tell them apart.
    const QString symbol = m_status == WeightTotalStatus::complete ? QStringLiteral("check_circle")
                                                                   : QStringLiteral("warning_amber");
    // A local copy lets the lambda capture the status by value and do without this. The pixmap has
    // its colour baked in, so it has to be drawn again for another theme.
    const WeightTotalStatus status = m_status;
    followTheme(m_icon, [symbol, status](QWidget* w) {
        static_cast<QLabel*>(w)->setPixmap(
            symbolIcon(symbol, weightStatusColor(status, currentTheme().brightness), 22).pixmap(22, 22));
    });
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_label = textLabel(weightTotalLabel(total), {.style = &TextStyles::titleMedium, .bold = true}, this,
                        QStringLiteral("weight-total-label"));
    // Roboto's digits are tabular already.
    QFont font = m_label->font();
    font.setWeight(QFont::DemiBold);
    m_label->setFont(font);
    row->addWidget(m_label, 1);
    column->addLayout(row);
    column->addWidget(new WeightProgress(weightProgress(total), m_status, this));
    // Under and over get the same hint because the weights count in proportion either way: two
    // blocks of 40 and 40 each make up half of the grade.
    const QString hintText =
        m_status == WeightTotalStatus::complete
            ? QStringLiteral("Perfecte: els blocs sumen 100\u00A0%.")
            : QStringLiteral("Normalment els blocs sumen 100\u00A0%. Si no, la nota es calcula "
                             "igualment, en proporció als pesos.");
    m_hint = textLabel(hintText, {.style = &TextStyles::bodySmall, .color = &ColorScheme::onSurfaceVariant},
                       this, QStringLiteral("weight-total-hint"));
    column->addWidget(m_hint);
    // Built once from the texts just set; code that changes either label later has to set this
    // name again.
    setAccessibleName(m_label->text() + QStringLiteral(". ") + hintText);
    setFocusPolicy(Qt::NoFocus);
}

QColor WeightTotalBar::color() const {
    return weightStatusColor(m_status, currentTheme().brightness);
}

// Uses the same function that filled the bar, so the two values match.
double WeightTotalBar::progress() const {
    return weightProgress(m_total);
}

QString WeightTotalBar::label() const {
    return m_label->text();
}

QString WeightTotalBar::hint() const {
    return m_hint->text();
}

FormulaHowCard::FormulaHowCard(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("formula-how-card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* head = new QHBoxLayout();
    head->setSpacing(8);
    head->addWidget(symbolLabel(QStringLiteral("info_outline"), &ColorScheme::primary, 22, this), 0,
                    Qt::AlignVCenter);
    head->addWidget(textLabel(QStringLiteral("Com es calcula la nota"), {.style = &TextStyles::titleSmall},
                              this, QStringLiteral("formula-how-title")),
                    1);
    column->addLayout(head);
    // Pairs of symbol name and sentence. Their order is the order on the card and also numbers the
    // object names, formula-how-line-0 to formula-how-line-4, so a line inserted in the middle
    // shifts the names after it.
    const std::pair<const char*, QString> lines[] = {
        {"balance",
         QStringLiteral("La nota del trimestre és la mitjana ponderada dels blocs: cada bloc compta "
                        "segons el seu pes.")},
        {"block", QStringLiteral("Un «No presentat» compta com un 0.")},
        {"remove_circle_outline", QStringLiteral("Un «Exempt» no compta: no fa pujar ni baixar la mitjana.")},
        {"timelapse",
         QStringLiteral("Si un bloc encara no té cap nota, la nota del trimestre surt com a parcial i el "
                        "seu pes es reparteix entre els altres blocs.")},
        {"thumbs_up_down",
         QStringLiteral("L'actitud val la base més els punts de classe del trimestre multiplicats "
                        "pel valor de cada punt, sempre entre 0 i 10.")},
    };
    int i = 0;
    for (const auto& [symbol, text] : lines)
        column->addWidget(new InlineNote(text, QString::fromLatin1(symbol), nullptr, this,
                                         QStringLiteral("formula-how-line-%1").arg(i++)));
}

// Replaces QFrame's painting without calling it, so a frame style set on the card would not show.
// The fill comes from the theme at paint time.
void FormulaHowCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(currentTheme().scheme.surfaceContainerHighest);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

// Busy is read only while the page is built; to lock or unlock the choices the owner builds the
// page again.
EmptyFormula::EmptyFormula(bool busy, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("formula-empty"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so the page scrolls vertically and does without
    // the horizontal bar.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    // Starts without a parent; it is wrapped and handed to the scroll area at the end, once its
    // layout is filled.
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 24, 16, 24);
    layout->setSpacing(0);
    layout->addWidget(symbolLabel(QStringLiteral("functions"), &ColorScheme::primary, 56, column), 0,
                      Qt::AlignHCenter);
    layout->addSpacing(12);
    layout->addWidget(textLabel(QStringLiteral("Aquest trimestre encara no té fórmula"),
                                {.style = &TextStyles::titleLarge, .alignment = Qt::AlignHCenter}, column,
                                QStringLiteral("formula-empty-title")));
    layout->addSpacing(8);
    layout->addWidget(
        textLabel(QStringLiteral("Tria una proposta per començar. Després podràs canviar els noms i "
                                 "els pesos."),
                  {.color = &ColorScheme::onSurfaceVariant, .alignment = Qt::AlignHCenter}, column));
    layout->addSpacing(24);
    layout->addWidget(sectionHeading(QStringLiteral("Propostes ràpides"), column,
                                     QStringLiteral("formula-presets-heading")));
    layout->addSpacing(8);
    // A preset is known by its position in formulaPresets(): the position names the tile and is
    // what presetChosen carries, so the receiver has to look it up in the same list.
    const QList<FormulaPreset>& presets = formulaPresets();
    for (int i = 0; i < presets.size(); ++i) {
        auto* card = new Card(column);
        card->contentLayout()->setContentsMargins(4, 4, 4, 4);
        auto* tile = new ListTile(presetSummary(presets[i]),
                                  presetHasDailyPoints(presets[i])
                                      ? QStringLiteral("L'actitud surt dels punts de classe.")
                                      : QString(),
                                  card);
        tile->setObjectName(QStringLiteral("formula-preset-%1").arg(i));
        tile->setClickable(!busy);
        tile->setEnabled(!busy);
        tile->setTrailing(symbolLabel(QStringLiteral("add"), &ColorScheme::primary, 24, tile));
        // The index is captured by value because the loop is long over when the click comes.
        connect(tile, &ListTile::clicked, this, [this, i] { Q_EMIT presetChosen(i); });
        card->contentLayout()->addWidget(tile);
        layout->addWidget(card);
        layout->addSpacing(8);
    }
    layout->addSpacing(8);
    auto* manual =
        pushButton(QStringLiteral("Crea-la a mà"),
                   {.kind = ButtonKind::outlined, .symbol = QStringLiteral("edit"), .minHeight = 52}, column,
                   QStringLiteral("formula-manual"));
    manual->setFixedHeight(52);
    manual->setEnabled(!busy);
    connect(manual, &QPushButton::clicked, this, &EmptyFormula::manualChosen);
    layout->addWidget(manual);
    layout->addSpacing(8);
    auto* copy = pushButton(QStringLiteral("Copia la fórmula d'un altre grup o trimestre"),
                            {.kind = ButtonKind::text, .symbol = QStringLiteral("content_copy")}, column,
                            QStringLiteral("formula-empty-copy"));
    copy->setEnabled(!busy);
    connect(copy, &QPushButton::clicked, this, &EmptyFormula::copyChosen);
    layout->addWidget(copy);
    layout->addSpacing(24);
    layout->addWidget(new FormulaHowCard(column));
    // Takes up the spare height, so the content stays at the top of a tall window.
    layout->addStretch(1);
    scroll->setWidget(new ResponsiveCenter(column, 720));
}

} // namespace brevalo
