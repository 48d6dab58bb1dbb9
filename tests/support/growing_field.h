#pragma once

#include "support/wait.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QString>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace brevalo::test {

// How many lines of text a multi-line field shows, from its viewport and its text's line height.
inline int linesHigh(const QPlainTextEdit* field) {
    const QTextLayout* layout = field->document()->firstBlock().layout();
    const double line = layout != nullptr && layout->lineCount() > 0
                            ? std::ceil(layout->lineAt(0).height())
                            : QFontMetrics(field->document()->defaultFont()).lineSpacing();
    const double room = field->viewport()->height() - 2 * field->document()->documentMargin();
    return int(std::lround(room / line));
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
        // The scroll range follows the new height a moment later.
        const auto settled = [&] {
            return linesHigh(field) == expected &&
                   (field->verticalScrollBar()->maximum() > 0) == (typed > maxLines);
        };
        EXPECT_TRUE(pumpUntil(settled, 5000))
            << "high " << linesHigh(field) << " lines, wanted " << expected << " (" << field->height()
            << " px, viewport " << field->viewport()->height() << ", scroll range "
            << field->verticalScrollBar()->maximum() << ")";
    }
}

} // namespace brevalo::test
