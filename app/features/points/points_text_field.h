#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace brevalo {

class TextField;

// Characters as a reader counts them (an emoji is one), not UTF-16 units.
int characterCount(const QString& text);

// A filled field with a floating label, an example shown while it has the focus, and a line under
// it with the error text and, when asked for, a counter of characters. Typing stops at
// `maxCharacters` characters.
class PointsTextField : public QWidget {
    Q_OBJECT
public:
    PointsTextField(const QString& label, const QString& hint, int maxCharacters, bool counter,
                    const QString& objectName, QWidget* parent = nullptr);

    TextField* edit() const { return m_edit; }
    QString text() const;
    void setText(const QString& text);
    void setError(const std::optional<QString>& error);
    QString errorText() const;
    QString counterText() const;

Q_SIGNALS:
    void textChanged(const QString& text);
    // Enter in the field.
    void submitted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void limit();
    void refreshLine();

    TextField* m_edit;
    QLabel* m_error;
    QLabel* m_counter = nullptr;
    QString m_hint;
    int m_max;
};

} // namespace brevalo
