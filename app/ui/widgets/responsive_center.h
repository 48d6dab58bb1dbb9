#pragma once

#include <QPointer>
#include <QWidget>

namespace brevalo {

// Holds one child at most `maxWidth` wide: within a narrower space the child fills it, within a
// wider one it is centred. The centre is as tall as the child wants to be at that width.
class ResponsiveCenter : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultMaxWidth = 720;

    explicit ResponsiveCenter(QWidget* child, int maxWidth = defaultMaxWidth, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    int maxWidth() const { return m_maxWidth; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int childWidth(int width) const;
    void place();

    QPointer<QWidget> m_child;
    int m_maxWidth;
};

} // namespace brevalo
