#pragma once

#include "support/wait.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace brevalo::test {

// How many lines of text a multi-line field is high, from its height.
inline int linesHigh(const QPlainTextEdit* field) {
    const int frame = 2 * (field->frameWidth() + int(field->document()->documentMargin()));
    return int(std::lround(double(field->height() - frame) / field->fontMetrics().lineSpacing()));
}

// Types `lines` lines into an emptied field, as a teacher does.
inline void typeLines(QPlainTextEdit* field, int lines) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    for (int i = 0; i < lines; ++i) {
        if (i > 0)
            QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClicks(field, QStringLiteral("line %1").arg(i + 1));
    }
}

// The field is `minLines` high while empty, grows a line with each line typed up to `maxLines`
// and scrolls beyond.
inline void expectGrowsBetween(QPlainTextEdit* field, int minLines, int maxLines) {
    ASSERT_NE(field, nullptr);
    const QString name = field->objectName();
    for (const int typed : {0, 1, minLines, minLines + 1, maxLines, maxLines + 3}) {
        SCOPED_TRACE(name.toStdString() + ": " + std::to_string(typed) + " lines typed");
        typeLines(field, typed);
        const int expected = std::clamp(typed, minLines, maxLines);
        EXPECT_TRUE(pumpUntil([&] { return linesHigh(field) == expected; }, 5000))
            << "high " << linesHigh(field) << " lines, wanted " << expected << " (" << field->height()
            << " px, lines of " << field->fontMetrics().lineSpacing() << ", frame " << field->frameWidth()
            << ", margin " << field->document()->documentMargin() << ")";
        EXPECT_EQ(field->verticalScrollBar()->maximum() > 0, typed > maxLines);
    }
}

} // namespace brevalo::test
