#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QWidget>

#include "domain/enums.h"

#include <optional>

namespace brevalo {

// A score as a coloured pill: "7,5" or, with a level code, "7,5 · AN"; "—" in grey without a
// score; a clock after the text while the score is incomplete. The pill shrinks to fit narrow
// space and never grows beyond its natural size.
class ScoreBadge : public QWidget {
    Q_OBJECT
public:
    // `levelCode` is the short label of the score's qualitative level on the group's scale,
    // given when the level is to be shown.
    explicit ScoreBadge(std::optional<double> score = std::nullopt,
                        std::optional<QString> levelCode = std::nullopt, bool incomplete = false,
                        bool large = false, QWidget* parent = nullptr);

    // The badge of a score on the group's scale; with `showLevel`, the level's short label follows.
    ScoreBadge(std::optional<double> score, GradeScale scale, bool incomplete, bool showLevel, bool large,
               QWidget* parent = nullptr);

    // The short label of the score's level on `scale`, or none without a score or when not shown.
    static std::optional<QString> levelCodeFor(std::optional<double> score, GradeScale scale, bool showLevel);

    void setScore(std::optional<double> score, std::optional<QString> levelCode = std::nullopt);
    void setIncomplete(bool incomplete);
    void setLarge(bool large);

    QString text() const;
    // The band colour made readable for the current theme.
    QColor color() const;
    bool incomplete() const { return m_incomplete; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont badgeFont() const;
    void refresh();

    std::optional<double> m_score;
    std::optional<QString> m_levelCode;
    bool m_incomplete;
    bool m_large;
};

// The colour of a student's avatar: fixed by the id.
QColor avatarColorFor(qint64 studentId);

// A student's photo in a circle, or the initials on the student's colour.
class StudentAvatar : public QWidget {
    Q_OBJECT
public:
    StudentAvatar(qint64 studentId, const QString& firstName, const QString& lastName, double radius,
                  QWidget* parent = nullptr);

    // The photo's bytes, or none (also while the first value loads).
    void setPhoto(std::optional<QByteArray> bytes);
    bool showsPhoto() const { return !m_photo.isNull(); }
    QString initialsText() const { return m_initials; }
    QColor color() const { return m_color; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
    QColor m_color;
    QString m_initials;
    QImage m_photo;
    QByteArray m_photoBytes;
};

} // namespace brevalo
