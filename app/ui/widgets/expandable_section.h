#pragma once

#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace brevalo {

// A header that opens and closes the content below it: the header's own widgets (any), then a
// chevron button ("<name>-toggle"). Enter or Space on the chevron toggles it; a click anywhere on
// the header too.
class ExpandableSection : public QWidget {
    Q_OBJECT
public:
    ExpandableSection(QWidget* header, QWidget* content, bool expanded, QWidget* parent = nullptr);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QToolButton* toggleButton() const { return m_toggle; }
    QWidget* content() const { return m_content; }

Q_SIGNALS:
    void expandedChanged(bool expanded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateChevron();
    QWidget* m_header;
    QWidget* m_content;
    QToolButton* m_toggle;
    bool m_expanded;
};

} // namespace brevalo
