#include "support/wait.h"
#include "ui/theme.h"
#include "ui/widgets/screen_parts.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QToolTip>

#include <gtest/gtest.h>

namespace brevalo {
namespace {

const QString kMarkup = QStringLiteral("<b>Anna</b> <img src=\"/tmp/foto.png\">");

// Whether the label would draw its text as markup.
bool rendersMarkup(const QLabel* label) {
    return label->textFormat() == Qt::RichText ||
           (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

class PlainTextTest : public ::testing::Test {
protected:
    void SetUp() override { applyTheme(Brightness::light); }
    void TearDown() override { QToolTip::hideText(); }
};

} // namespace

// A teacher's "<b>" or "<img src=…>" shows as typed wherever the program shows text: the shared
// label, any label the style polishes and the tooltip's label.
TEST_F(PlainTextTest, TeachersTextIsNeverMarkup) {
    QWidget host;
    QLabel* shared = textLabel(kMarkup, {}, &host);
    EXPECT_FALSE(rendersMarkup(shared)) << "before any polish";
    auto* own = new QLabel(kMarkup, &host);
    host.show();
    ASSERT_TRUE(test::pumpUntil([&] { return own->isVisible(); }));
    EXPECT_FALSE(rendersMarkup(own));
    EXPECT_FALSE(rendersMarkup(shared));
    // One that asks for markup keeps it.
    auto* rich = new QLabel(&host);
    rich->setTextFormat(Qt::RichText);
    rich->setText(QStringLiteral("<b>Codi</b>"));
    rich->show();
    EXPECT_EQ(rich->textFormat(), Qt::RichText);

    QToolTip::showText(host.mapToGlobal(QPoint(10, 10)), kMarkup, &host);
    QLabel* tip = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible())
                tip = qobject_cast<QLabel*>(w);
        return tip != nullptr;
    }));
    EXPECT_EQ(tip->text(), kMarkup);
    EXPECT_FALSE(rendersMarkup(tip));
}

// The toolkit's own message boxes build their markup themselves and keep it.
TEST_F(PlainTextTest, MessageBoxesKeepTheirOwnMarkup) {
    QMessageBox box;
    box.setText(QStringLiteral("<b>Quant a</b>"));
    box.show();
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(rendersMarkup(label));
}

} // namespace brevalo
