/*
 * Paints two small widgets: a pill with a score and a round student avatar. The badge's setters
 * end in refresh(), which brings tooltip, accessible name, size and pixels in line with the
 * fields; sizeHint and paintEvent share font and paddings and must change together. The avatar
 * decodes its photo once in setPhoto, and paintEvent falls back to the initials when there is no
 * image. Theme colours are looked up while painting, not stored.
 */
#include "ui/widgets/score_badge.h"

#include "base/format.h"
#include "base/text.h"
#include "domain/qualitative_level.h"
#include "formats/student_photo.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/icons.h"

#include <QBuffer>
#include <QEvent>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace brevalo {

namespace {

constexpr int kPhotoAllocationLimitMb = 64;

} // namespace

ScoreBadge::ScoreBadge(std::optional<double> score, std::optional<QString> levelCode, bool incomplete,
                       bool large, QWidget* parent)
    : QWidget(parent), m_score(score), m_levelCode(std::move(levelCode)), m_incomplete(incomplete),
      m_large(large) {
    setObjectName(QStringLiteral("score-badge"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    refresh();
}

// Works out the level code here and delegates; the scale itself is not kept.
ScoreBadge::ScoreBadge(std::optional<double> score, GradeScale scale, bool incomplete, bool showLevel,
                       bool large, QWidget* parent)
    : ScoreBadge(score, levelCodeFor(score, scale, showLevel), incomplete, large, parent) {}

std::optional<QString> ScoreBadge::levelCodeFor(std::optional<double> score, GradeScale scale,
                                                bool showLevel) {
    // Infinite and NaN scores get no level, so qualitativeLevel sees finite numbers only.
    if (!showLevel || !score || !std::isfinite(*score))
        return std::nullopt;
    return levelCode(qualitativeLevel(scale, *score));
}

// The level is not derived from the new score: the caller passes the matching code, and leaving it
// empty removes the old one.
void ScoreBadge::setScore(std::optional<double> score, std::optional<QString> levelCode) {
    m_score = score;
    m_levelCode = std::move(levelCode);
    refresh();
}

void ScoreBadge::setIncomplete(bool incomplete) {
    m_incomplete = incomplete;
    refresh();
}

void ScoreBadge::setLarge(bool large) {
    m_large = large;
    refresh();
}

void ScoreBadge::refresh() {
    setToolTip(m_incomplete ? QStringLiteral("Encara falta la nota d'algun bloc de la fórmula") : QString());
    setAccessibleName(text());
    // Text and font size both affect the hint. The repaint is asked for separately, as a new score
    // may well have the same width.
    updateGeometry();
    update();
}

// Without a score the level code is left out too, even if one is set.
QString ScoreBadge::text() const {
    if (!m_score)
        return kMissingValue;
    QString result = formatScore(m_score);
    if (m_levelCode && !m_levelCode->isEmpty())
        result += QStringLiteral(" · ") + *m_levelCode;
    return result;
}

QColor ScoreBadge::color() const {
    return AppColors::readable(AppColors::score(m_score), currentTheme().brightness);
}

QFont ScoreBadge::badgeFont() const {
    // The app's type (Roboto) has tabular figures by default: badges one under another line up.
    QFont font = currentTheme().text.labelLarge;
    font.setPixelSize(m_large ? 20 : 13);
    font.setWeight(QFont::Bold);
    return font;
}

QSize ScoreBadge::sizeHint() const {
    const QFontMetrics metrics(badgeFont());
    const int padX = m_large ? 14 : 10;
    const int height = m_large ? 36 : 24;
    // A small badge with a 40-pixel text is 40 + 20 + 2 = 62 wide; if incomplete, with a font
    // height of 15, it is 62 + 17 = 79.
    int width = metrics.horizontalAdvance(text()) + 2 * padX + 2;
    if (m_incomplete)
        width += metrics.height() + 2;
    return QSize(width, height);
}

QSize ScoreBadge::minimumSizeHint() const {
    // As narrow as it is high, so a tight layout may squeeze the badge; paintEvent then elides the
    // text.
    return QSize(sizeHint().height(), sizeHint().height());
}

void ScoreBadge::paintEvent(QPaintEvent*) {
    const QColor band = color();
    const QSize natural = sizeHint();
    // The half-pixel inset centres the 1-pixel outline on whole pixels and keeps it inside the
    // widget. Spare height is split evenly, while spare width stays on the right.
    const QRectF pill(0.5, (height() - natural.height()) / 2.0 + 0.5,
                      std::min(width(), natural.width()) - 1.0, natural.height() - 1.0);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withAlpha(band, 0.5), 1));
    painter.setBrush(withAlpha(band, 0.12));
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);

    const QFont font = badgeFont();
    const QFontMetrics metrics(font);
    const int padX = m_large ? 14 : 10;
    const int iconSize = m_incomplete ? metrics.height() : 0;
    // In the 62-wide example the pill is 61 and the text gets 61 - 20 + 1 = 42, enough for its 40.
    // The incomplete one also ends at 42, since the icon and its gap are taken off.
    QRectF textRect = pill.adjusted(padX, 0, -padX + 1 - (m_incomplete ? iconSize + 2 : 0), 0);
    painter.setFont(font);
    painter.setPen(band);
    // At the minimum width of 24 an incomplete badge leaves a negative text width, which is raised
    // to 0.
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, qMax(0, int(textRect.width())));
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (m_incomplete) {
        // The icon follows the text as shown, after eliding, not the pill's right edge.
        const double x = textRect.left() + metrics.horizontalAdvance(shown) + 2;
        paintIcon(&painter, AppIcon::schedule,
                  QRectF(x, pill.center().y() - iconSize / 2.0, iconSize, iconSize), band);
    }
}

void ScoreBadge::changeEvent(QEvent* event) {
    // The colours come from the theme during painting, so a repaint is enough.
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

// ---- StudentAvatar ------------------------------------------------------------------------------

QColor avatarColorFor(qint64 studentId) {
    static const QRgb palette[] = {0xFF3949AB, 0xFF00897B, 0xFFD81B60, 0xFFF4511E,
                                   0xFF8E24AA, 0xFF1E88E5, 0xFF43A047, 0xFF6D4C41};
    // The absolute value without overflow for the smallest id.
    const quint64 magnitude = studentId < 0 ? quint64(0) - quint64(studentId) : quint64(studentId);
    // The same id gets the same colour each time: 10 gives entry 2, and -3 gives entry 3. The
    // divisor must match the number of entries.
    return QColor::fromRgba(palette[magnitude % 8]);
}

StudentAvatar::StudentAvatar(qint64 studentId, const QString& firstName, const QString& lastName,
                             double radius, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_color(avatarColorFor(studentId)),
      m_initials(initials(firstName, lastName)) {
    setObjectName(QStringLiteral("student-avatar-") + QString::number(studentId));
    // sizeHint() reads m_radius, which the initialiser list has already set.
    setFixedSize(sizeHint());
    setAccessibleName((firstName + QLatin1Char(' ') + lastName).trimmed());
}

QSize StudentAvatar::sizeHint() const {
    // Rounded up so that the circle is not cut: a radius of 16.3 gives 33 pixels.
    const int side = qCeil(2 * m_radius);
    return QSize(side, side);
}

// Null or empty bytes bring the initials back. The bytes are kept for comparison even if decoding
// fails, so the same picture is not tried again.
void StudentAvatar::setPhoto(std::optional<QByteArray> bytes) {
    if (!bytes || bytes->isEmpty()) {
        m_photo = QImage();
        m_photoBytes.clear();
        update();
        return;
    }
    if (*bytes == m_photoBytes)
        return;
    m_photoBytes = *bytes;
    // The buffer reads from the member without copying it, so m_photoBytes must be set first and
    // stay unchanged until the read is done.
    QBuffer buffer(&m_photoBytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file, so that photos taken sideways appear upright.
    reader.setAutoTransform(true);
    // The toolkit's bound is process-wide: this photo's own is checked here instead.
    m_photo = fitsDecodeLimit(reader.size(), kPhotoAllocationLimitMb) ? reader.read() : QImage();
    update();
}

void StudentAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, 2 * m_radius, 2 * m_radius);
    painter.setPen(Qt::NoPen);
    if (!m_photo.isNull()) {
        // This disc shows through wherever the photo is transparent.
        painter.setBrush(withAlpha(m_color, 0.20));
        painter.drawEllipse(circle);
        QPainterPath clip;
        clip.addEllipse(circle);
        painter.setClipPath(clip);
        // Cover the circle, cropping the longer side.
        const QSizeF scaled = QSizeF(m_photo.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(circle.center().x() - scaled.width() / 2,
                            circle.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
        painter.drawImage(target, m_photo);
        return;
    }
    const AppTheme& theme = currentTheme();
    painter.setBrush(withAlpha(m_color, 0.18));
    painter.drawEllipse(circle);
    // The initials in the avatar's hue, dark or light enough to read on its tint.
    const QColor tint = AppColors::lerp(theme.scheme.surface, QColor(m_color.rgb()), 0.18);
    QFont font = theme.text.labelLarge;
    // A radius of 20 gives 15 pixels; the lower bound is there because QFont rejects a pixel size
    // of 0.
    font.setPixelSize(std::max(1, qRound(0.75 * m_radius)));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(AppColors::inkOn(m_color, tint));
    painter.drawText(circle, Qt::AlignCenter, m_initials);
}

} // namespace brevalo
