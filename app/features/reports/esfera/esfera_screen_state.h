#pragma once

// What the esfer@ page keeps between its rebuilds; shared by its two source files.

#include "features/competencies/competency_values.h"
#include "features/reports/esfera/esfera_parts.h"
#include "features/reports/esfera/esfera_screen.h"
#include "features/reports/esfera/esfera_values.h"
#include "state/shared_values.h"

#include <QMap>
#include <QPointer>
#include <QSet>

class QLabel;
class QPushButton;

namespace brevalo {

class AsyncValueView;

struct EsferaScreen::Held {
    AppScope::Handle<GroupValue> group;
    AppScope::Handle<GroupCurriculumStageValue> stage;
    AppScope::Handle<EsferaColumnsValue> columnDefs;
    QString columnsKey;
    QMap<qint64, AppScope::Handle<GroupTermResultsValue>> results;
    bool retrying = false;
    bool refreshQueued = false;

    // The teacher's choices.
    qint64 choice = 0;
    QSet<EsferaColumn> hiddenColumns;
    QSet<qint64> hiddenStudents;
    std::optional<QList<EsferaColumnDef>> rememberedColumns;
    std::optional<QString> bookmarkletUrl;
    bool bookmarkletFailed = false;

    // What the last refresh found.
    std::optional<ClassGroup> groupRow;
    std::optional<QList<EsferaColumnDef>> customColumns;
    QList<GroupTermResults> loaded;
    qint64 effective = 0;
    bool primary = false;
    std::optional<EsferaGrades> grades; // before hiding
    std::optional<EsferaGrades> shown;
    bool wide = false;

    EsferaTitle* title = nullptr;
    AsyncValueView* body = nullptr;
    QWidget* copyBar = nullptr;
    QLabel* copyMessage = nullptr;
    QPushButton* copyButton = nullptr;
};

// The notices and the steps card of the page.
QWidget* esferaNumbersNotice();
QWidget* esferaNamesNotice();
QWidget* esferaStepsCard();

// Two pages from 840 logical pixels of width.
inline constexpr int kEsferaTwoPanesWidth = 840;

} // namespace brevalo
