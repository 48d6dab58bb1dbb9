#pragma once

#include "data/tables/tables.h"
#include "domain/grading.h"

#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QStaticText>

#include <optional>

namespace brevalo {

struct AppTheme;

// The fonts of the grid's cell texts.
enum class GridInk { grade, block, points, name, average };

// What a final-score badge shows.
struct GridBadgeLook {
    std::optional<double> score;
    std::optional<QString> level;
    GradeScale scale = GradeScale::numeric;
    bool incomplete = false;
    int maxWidth = 0;
    bool operator==(const GridBadgeLook&) const = default;
};

// What the grades grid paints its cells from, laid out or rendered once and kept for every grid
// of the app (the tab opened again, another group's tab) until the theme changes: fonts, texts,
// names cut into lines, final-score badges and student avatars. Used on the UI thread only.
class GridPaintCache {
public:
    static GridPaintCache& instance();

    // Drops what was made for another theme.
    void followTheme();
    const AppTheme& theme() const { return *m_theme; }
    const QFont& font(GridInk ink) const { return m_fonts[int(ink)]; }
    int lineHeight(GridInk ink) const { return m_lineHeights[int(ink)]; }
    // `text` laid out in the ink's font.
    const QStaticText& text(GridInk ink, const QString& text);
    // A name in at most two lines of `width`, the second cut with an ellipsis.
    const QStaticText& nameLines(GridInk ink, const QString& name, int width);
    const QPixmap& badge(const GridBadgeLook& look, qreal dpr);
    // The student's photo (when `photo` holds one) or initials, in a circle of `radius`.
    const QPixmap& avatar(const Student& student, double radius, const QByteArray& photo, qreal dpr);

private:
    GridPaintCache() = default;

    struct AvatarEntry {
        QString firstName, lastName;
        QByteArray photo;
        QPixmap pixmap;
    };
    struct NameKey {
        int ink;
        int width;
        QString name;
        bool operator==(const NameKey&) const = default;
    };
    struct BadgeKey {
        GridBadgeLook look;
        qreal dpr;
        bool operator==(const BadgeKey&) const = default;
    };
    struct AvatarKey {
        qint64 student;
        double radius;
        qreal dpr;
        bool operator==(const AvatarKey&) const = default;
    };
    friend size_t qHash(const NameKey& key, size_t seed);
    friend size_t qHash(const BadgeKey& key, size_t seed);
    friend size_t qHash(const AvatarKey& key, size_t seed);

    const AppTheme* m_theme = nullptr;
    QFont m_fonts[5];
    int m_lineHeights[5] = {};
    QHash<QString, QStaticText> m_texts[5];
    QHash<NameKey, QStaticText> m_names;
    QHash<BadgeKey, QPixmap> m_badges;
    QHash<AvatarKey, AvatarEntry> m_avatars;
};

} // namespace brevalo
