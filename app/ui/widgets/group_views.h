#pragma once

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

namespace brevalo {

class AppLocalizations;

// "2024-25" for the school year that starts in 2024.
QString schoolYearLabel(int schoolYear);

// A label that keeps to one line and ends with "…" when the text does not fit.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    QString fullText() const { return m_full; }
    // The end of the full text that must stay in view: what comes before it is cut instead.
    void setKeptEnd(const QString& end);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();
    // The whole text's width in the label's font.
    qreal fullAdvance() const;
    QString m_full;
    QString m_keptEnd;
    mutable std::optional<qreal> m_fullAdvance;
};

// The past school year a group's pages should warn about, or none: the shown term's year when
// it is before `current`, else the group's own year when known and before `current`.
std::optional<int> oldCoursePastYear(int current, std::optional<int> termCourse,
                                     std::optional<int> groupCourse);

// A page's content with, above it, a strip on the tertiary container that says the group belongs
// to a past school year, with the button that moves it into the current one ("old-course-strip").
class OldCourseStrip : public QWidget {
    Q_OBJECT
public:
    using TextFunction = std::function<QString(const QString& groupCourse, const QString& currentCourse)>;

    OldCourseStrip(TextFunction text, QWidget* child, QWidget* continueButton, QWidget* parent = nullptr);

    // The school year of today, of the term the group's pages show, and of the group's data.
    void setCourses(int current, std::optional<int> termCourse, std::optional<int> groupCourse);
    bool stripShown() const;
    QString sentence() const;

private:
    TextFunction m_text;
    QWidget* m_strip;
    QLabel* m_sentence;
};

// What the title of a group's pages shows of the group.
struct GroupHeading {
    QString name;
    QString subject;
    QColor color;
};

// The title of a group's pages: the group's name with the subtitle (or the subject) below, or,
// with `title`, a line with the group's colour dot and name above the page's own title.
class GroupAppBarTitle : public QWidget {
    Q_OBJECT
public:
    GroupAppBarTitle(std::optional<QString> subtitle, std::optional<QString> title,
                     QWidget* parent = nullptr);

    // None while the group is not loaded (or is gone).
    void setGroup(const std::optional<GroupHeading>& group);
    QString nameText() const;
    QString secondLineText() const;
    QColor dotColor() const { return m_dotColor; }

private:
    std::optional<QString> m_subtitle;
    std::optional<QString> m_title;
    ElidedLabel* m_name;
    ElidedLabel* m_second;
    QWidget* m_dot = nullptr;
    QColor m_dotColor;
    // The group's own colour, of which the dot's is made in the current theme.
    std::optional<QColor> m_groupColor;
    void colourDot();
};

} // namespace brevalo
