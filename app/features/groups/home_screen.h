#pragma once

#include "base/live.h"
#include "data/course_terms/course_terms_changes.h"
#include "data/tables/tables.h"
#include "ui/widgets/page_scaffold.h"

#include <QMap>
#include <QPointer>
#include <QTime>

#include <optional>

class QLabel;
class QPushButton;

namespace brevalo {

class AppScope;
class AsyncValueView;
class ElidedLabel;
class HomeBody;

// "Bon dia" before 14:00, "Bona tarda" until 19:59, "Bon vespre" from 20:00.
QString homeGreeting(const QTime& time);
// The first line of the title: the greeting, with the teacher's name when it is not blank.
QString homeGreetingLine(const QTime& time, const QString& teacherName);

// The start page: greeting, backup reminder, the groups by section, the tools, "Nou grup".
class HomeScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit HomeScreen(AppScope& scope, QWidget* parent = nullptr);

    HomeBody* body() const;
    QString greetingText() const;
    QString dateText() const;

private:
    void followGroups();
    void scheduleRefresh();
    void refresh();
    void refreshTitle();
    void noticeChanged();
    void showCourseTermsNotice(const CourseTermsChanges& changes);

    AppScope& m_scope;
    Live<QList<ClassGroup>> m_allGroups;
    Live<QMap<qint64, int>> m_counts;
    Live<std::optional<CourseTermsChanges>> m_notice;
    AsyncValueView* m_view;
    QPointer<HomeBody> m_body;
    QPointer<QWidget> m_welcome;
    QPushButton* m_fab;
    ElidedLabel* m_greeting;
    ElidedLabel* m_date;
    bool m_refreshQueued = false;
};

} // namespace brevalo
