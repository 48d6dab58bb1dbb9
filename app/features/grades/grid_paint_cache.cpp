/*
 * Looks up, and on a miss builds, the laid-out texts, two-line names, badge pixmaps and avatar
 * pixmaps that the grid's delegate draws. followTheme() has to run before the other calls: it sets
 * the fonts the layouts use and empties the hashes when the theme is another object. A lookup
 * returns a reference into a hash, good until the next call that may insert into that same hash.
 * Badges and avatars come from real widgets that are rendered off screen and thrown away, so the
 * grid looks the same as the widgets elsewhere.
 */
#include "features/grades/grid_paint_cache.h"

#include "ui/theme.h"
#include "ui/widgets/score_badge.h"

#include <QFontMetrics>
#include <QPainter>

namespace brevalo {

namespace {

// Caps on what is kept; past one, that part starts again empty.
constexpr qsizetype kMaxTexts = 512;
constexpr qsizetype kMaxNames = 2048;
constexpr qsizetype kMaxBadges = 256;
constexpr qsizetype kMaxAvatars = 2048;

QFont sized(QFont font, int px, int weight) {
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Prepared with the font it will be drawn in, so size() is right for centring before the first
// paint. Plain text keeps a name or mark with "<" in it from being read as markup.
QStaticText laidOut(const QString& text, const QFont& font) {
    QStaticText laid(text);
    laid.setTextFormat(Qt::PlainText);
    laid.setPerformanceHint(QStaticText::AggressiveCaching);
    laid.prepare(QTransform(), font);
    return laid;
}

// The same photo: the same bytes, found without comparing them when they are shared.
bool samePhoto(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

// Runs before an insertion: with a cap of 512, the 513th text finds 512 entries, drops them and
// goes in alone. Iterators taken before the call may be dead after it.
template <class K, class V> void bound(QHash<K, V>& hash, qsizetype max) {
    if (hash.size() >= max)
        hash.clear();
}

} // namespace

size_t qHash(const GridPaintCache::NameKey& key, size_t seed) {
    return qHashMulti(seed, key.ink, key.width, key.name);
}

size_t qHash(const GridPaintCache::BadgeKey& key, size_t seed) {
    // No score and a score of 0 both hash a 0, so has_value() goes in as well. No level and an
    // empty level do share a hash and are told apart by operator==.
    const GridBadgeLook& l = key.look;
    return qHashMulti(seed, l.score.has_value(), l.score.value_or(0), l.level.value_or(QString()),
                      int(l.scale), l.incomplete, l.maxWidth, key.dpr);
}

size_t qHash(const GridPaintCache::AvatarKey& key, size_t seed) {
    return qHashMulti(seed, key.student, key.radius, key.dpr);
}

GridPaintCache& GridPaintCache::instance() {
    // Kept until the process ends, never destroyed: nothing of it may outlive the application.
    static auto* cache = new GridPaintCache();
    return *cache;
}

void GridPaintCache::followTheme() {
    const AppTheme& theme = currentTheme();
    // Themes are told apart by address, so calling this for each painted cell costs one
    // comparison.
    if (m_theme == &theme)
        return;
    m_theme = &theme;
    m_fonts[int(GridInk::grade)] = sized(theme.text.bodyLarge, 15, 700);
    m_fonts[int(GridInk::block)] = sized(theme.text.bodyLarge, 14, 800);
    m_fonts[int(GridInk::points)] = sized(theme.text.labelSmall, 11, 700);
    QFont name = theme.text.bodyMedium;
    name.setPixelSize(13);
    m_fonts[int(GridInk::name)] = name;
    QFont average = theme.text.labelLarge;
    average.setBold(true);
    m_fonts[int(GridInk::average)] = average;
    // One pass per GridInk value, whose number is the index into these arrays: a new ink needs the
    // 5 raised here and in the members.
    for (int i = 0; i < 5; ++i) {
        m_lineHeights[i] = QFontMetrics(m_fonts[i]).height();
        m_texts[i].clear();
    }
    m_names.clear();
    m_badges.clear();
    m_avatars.clear();
}

const QStaticText& GridPaintCache::text(GridInk ink, const QString& text) {
    QHash<QString, QStaticText>& texts = m_texts[int(ink)];
    auto it = texts.find(text);
    if (it == texts.end()) {
        bound(texts, kMaxTexts);
        it = texts.insert(text, laidOut(text, m_fonts[int(ink)]));
    }
    return *it;
}

const QStaticText& GridPaintCache::nameLines(GridInk ink, const QString& name, int width) {
    const NameKey key{int(ink), width, name};
    auto it = m_names.find(key);
    if (it != m_names.end())
        return *it;
    const QFontMetrics fm(m_fonts[int(ink)]);
    QString first = name;
    QString second;
    // Tries the spaces from the right and breaks at the first one whose left part fits. If "Anna
    // Maria Puig" is too wide but "Anna Maria" fits, the lines are "Anna Maria" and "Puig Serra".
    // With no usable space the name stays on one line, elided.
    if (fm.horizontalAdvance(name) > width) {
        const int cut = name.lastIndexOf(QLatin1Char(' '), int(name.size()) - 1);
        int at = -1;
        for (int i = cut; i > 0; i = name.lastIndexOf(QLatin1Char(' '), i - 1))
            if (fm.horizontalAdvance(name.left(i)) <= width) {
                at = i;
                break;
            }
        if (at > 0) {
            first = name.left(at);
            second = fm.elidedText(name.mid(at + 1), Qt::ElideRight, width);
        } else {
            first = fm.elidedText(name, Qt::ElideRight, width);
        }
    }
    bound(m_names, kMaxNames);
    return *m_names.insert(
        key, laidOut(second.isEmpty() ? first : first + QChar::LineSeparator + second, m_fonts[int(ink)]));
}

const QPixmap& GridPaintCache::badge(const GridBadgeLook& look, qreal dpr) {
    const BadgeKey key{look, dpr};
    auto it = m_badges.find(key);
    if (it != m_badges.end())
        return *it;
    ScoreBadge view(look.score, look.level, look.incomplete);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    const QSize natural = view.sizeHint();
    const int w = qMin(natural.width(), look.maxWidth);
    view.resize(w, natural.height());
    // Sized in device pixels: a 40 by 20 badge at ratio 2 gets 80 by 40 pixels and still measures
    // 40 by 20 when drawn.
    QPixmap pixmap(QSize(w, natural.height()) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Without DrawWindowBackground the area around the badge stays transparent and the row's
    // colour shows through.
    view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    bound(m_badges, kMaxBadges);
    return *m_badges.insert(key, pixmap);
}

const QPixmap& GridPaintCache::avatar(const Student& student, double radius, const QByteArray& photo,
                                      qreal dpr) {
    const AvatarKey key{student.id, radius, dpr};
    auto it = m_avatars.find(key);
    // Name and photo are not in the key, so they are compared here: a renamed student or a new
    // photo replaces the entry instead of adding one.
    if (it != m_avatars.end() && it->firstName == student.firstName && it->lastName == student.lastName &&
        samePhoto(it->photo, photo))
        return it->pixmap;
    // Rendered once per student and look (the photo decoded and scaled once), then drawn as a pixmap.
    StudentAvatar view(student.id, student.firstName, student.lastName, radius);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    if (!photo.isEmpty())
        view.setPhoto(photo);
    QPixmap pixmap(view.size() * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    // Replacing an entry does not make the hash grow, so the cap matters for new keys alone.
    if (it == m_avatars.end())
        bound(m_avatars, kMaxAvatars);
    return m_avatars.insert(key, AvatarEntry{student.firstName, student.lastName, photo, pixmap})->pixmap;
}

} // namespace brevalo
