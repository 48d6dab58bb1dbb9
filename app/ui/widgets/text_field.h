#pragma once

#include <QLineEdit>

#include <optional>

class QLabel;

namespace brevalo {

// Shows a validation message under a field: `label` gets the text (none hides it) and the field an
// outline in the error colour. Both go as soon as the field is edited, and the label keeps its
// room while hidden, so the form never jumps.
void setFieldError(QLineEdit* field, QLabel* label, const std::optional<QString>& message);
bool fieldShowsError(const QWidget* field);

// A filled input field whose label sits inside it while it is empty and floats to the top edge
// once it has the focus or content, staying at the start.
class TextField : public QLineEdit {
    Q_OBJECT
public:
    explicit TextField(const QString& label, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString& label);
    // True when the label is drawn small at the top.
    bool labelFloats() const;
    // An icon of the symbol font at the field's start, before the label and the text.
    void setLeadingSymbol(const QString& symbol);
    QString leadingSymbol() const { return m_leadingSymbol; }
    // The hint shows only while the label floats; resting, the label sits where it would be drawn.
    // (A hint set through QLineEdit is taken in at the next paint.)
    void setPlaceholderText(const QString& hint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void syncHint();

    QString m_label;
    QString m_hint; // the placeholder, held back while the label rests inside the field
    QString m_leadingSymbol;
};

} // namespace brevalo
