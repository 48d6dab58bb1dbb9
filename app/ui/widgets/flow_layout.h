#pragma once

#include <QLayout>
#include <QList>

namespace brevalo {

// Places items side by side and wraps onto further lines when the width runs out.
class FlowLayout : public QLayout {
public:
    // `lineSpacing` is the space between lines; the same as `spacing` when negative.
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 8, int lineSpacing = -1);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), true); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool measureOnly) const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
    int m_lineSpacing;
};

} // namespace brevalo
