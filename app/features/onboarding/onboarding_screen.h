#pragma once

#include "base/live.h"
#include "data/repositories/settings_repository.h"

#include <QCoroTask>
#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVariantAnimation;

namespace brevalo {

class AppScope;
class Spinner;

// The three dots under the pages: the current one wide in the primary colour ("onboarding-dots").
class OnboardingDots : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 200;
    explicit OnboardingDots(int count, QWidget* parent = nullptr);
    // Moves the wide dot there; its width and colour change over 200 ms, linearly.
    void setCurrent(int index);
    int current() const { return m_current; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> shownWeights() const;

    int m_count;
    int m_current = -1;
    QList<double> m_from;
    QVariantAnimation* m_animation;
};

// "/onboarding" ("onboarding-screen"): what the program does in three pages, the two optional
// names for the reports, and a start with empty data, with demo data, or from a backup.
class OnboardingScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPages = 3;
    static constexpr int kPageAnimationMs = 300;
    explicit OnboardingScreen(AppScope& scope, QWidget* parent = nullptr);

    int currentPage() const;
    void goTo(int page);
    bool isBusy() const { return m_busy; }

    QCoro::Task<void> start();
    QCoro::Task<void> tryDemo();

private:
    void addPageKeys();
    // Builds the pages up to `last` that are not built yet.
    void buildPages(int last);
    QWidget* attendancePage();
    QWidget* gradesPage();
    QWidget* privacyPage();
    QWidget* page(const QString& symbol, std::function<QColor()> color, const QString& title,
                  const QString& body, QWidget* extra);
    void setBusy(bool busy);
    void refresh();
    QCoro::Task<void> finish();
    static QCoro::Task<void> waitUntilOnboarded(QPointer<Live<AppSettings>> live);

    AppScope& m_scope;
    QStackedWidget* m_pages;
    OnboardingDots* m_dots;
    QPushButton* m_skip;
    QPushButton* m_next;
    QLineEdit* m_teacher = nullptr;
    QLineEdit* m_school = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_demo = nullptr;
    QPushButton* m_restore = nullptr;
    Spinner* m_startSpinner = nullptr;
    QIcon m_startIcon;
    bool m_busy = false;
};

} // namespace brevalo
