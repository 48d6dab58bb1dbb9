#pragma once

#include <QDialog>
#include <QPointer>

#include <optional>

class QVBoxLayout;

namespace brevalo {

class SnackMessenger;

// A modal sheet that rises from the bottom of its window over a scrim it paints ("bottom-sheet", panel
// "bottom-sheet-panel", drag handle "sheet-handle"). A press on the scrim or Escape dismisses it.
// It is as tall as its content (at most 90 % of the window) or, with `initialFraction`, that
// share of the window's height, and then its handle drags it between the two bounds.
class BottomSheet : public QDialog {
    Q_OBJECT
public:
    struct Options {
        int maxWidth = 640;
        std::optional<double> initialFraction;
        double minFraction = 0.3;
        double maxFraction = 0.95;
        // Snacks shown from inside the sheet stay on it.
        bool ownMessenger = false;
    };

    explicit BottomSheet(QWidget* context, Options options);
    explicit BottomSheet(QWidget* context) : BottomSheet(context, Options{}) {}

    // The sheet's content goes into this layout (no margins of its own), under the handle.
    QVBoxLayout* contentLayout() const { return m_content; }
    QWidget* panel() const { return m_panel; }
    SnackMessenger* messenger() const { return m_messenger; }
    // The share of the window's height the panel takes (a dragged sheet).
    double heightFraction() const;
    void setHeightFraction(double fraction);
    // Places the panel again after its content changed size.
    void relayout();

protected:
    // The height the content under the handle needs at `width`, or -1 to go by the panel's size
    // hint. A sheet whose content scrolls says here how tall it is, so that it scrolls only when the
    // window is too low for it.
    virtual int contentHeightForWidth(int width) const;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void placePanel();

    Options m_options;
    QWidget* m_panel;
    QWidget* m_handle;
    QVBoxLayout* m_content;
    SnackMessenger* m_messenger = nullptr;
    std::optional<double> m_fraction;
    std::optional<int> m_dragStartY;
    double m_dragStartFraction = 0;
    QPointer<QWidget> m_window;
};

// A sheet's surface: rounded at the top corners, square at the bottom edge.
void paintSheetBackground(QWidget* sheet);

} // namespace brevalo
