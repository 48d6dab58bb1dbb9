#pragma once

#include <QLabel>
#include <QList>
#include <QSize>

#include <optional>

namespace brevalo {

// A label whose text wraps at word boundaries. While a page is built its layouts ask for its
// height at the same widths many times, and the toolkit lays the text out anew for each answer:
// this one keeps its last few answers, for as long as what they depend on stays the same.
class WrappedLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappedLabel(const QString& text = {}, QWidget* parent = nullptr);
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // What the kept heights were measured with, besides the font and style (see changeEvent).
    struct Measured {
        QString text;
        int margin = 0;
        int indent = 0;
        int alignment = 0;
        int frameWidth = 0;
        int minimumWidth = 0;
        bool wordWrap = false;
        int format = 0;
        bool operator==(const Measured&) const = default;
    };
    Measured measured() const;

    static constexpr int kKnownHeights = 4;
    mutable Measured m_measured;
    mutable QList<QSize> m_heights;
};

// A text on at most `lines` lines, as wide as its place, and never taller than those lines of its
// font; a longer one ends with an ellipsis. Its place gives it its width, whatever it asks for, and
// its height for that width. Its text is never markup; a bold lead (the code before a title) is
// drawn in bold.
class CappedLabel : public WrappedLabel {
    Q_OBJECT
public:
    CappedLabel(const QString& text, int lines, QWidget* parent = nullptr);
    QString fullText() const { return m_full; }
    // The first `length` characters of the text are drawn in bold.
    void setBoldLead(int length);
    // What it asks for is its one line: the toolkit's own hints would lay the text out at three
    // widths that are never used.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void capHeight();
    void showCapped();
    int oneLine() const;
    QString capped(int width) const;
    QString shown(const QString& plain) const;
    QFont leadFont() const;
    qreal fullAdvance() const;

    QString m_full;
    int m_lines;
    int m_boldLead = 0;
    mutable std::optional<qreal> m_fullAdvance;
};

// A text on at most two lines (see CappedLabel).
class TwoLineLabel : public CappedLabel {
    Q_OBJECT
public:
    explicit TwoLineLabel(const QString& text, QWidget* parent = nullptr) : CappedLabel(text, 2, parent) {}
};

} // namespace brevalo
