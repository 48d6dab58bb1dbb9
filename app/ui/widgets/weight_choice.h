#pragma once

#include <QPointer>
#include <QRadioButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QTimer;

namespace brevalo {

// How much an item counts against a normal item of its group. The value names are the keys of
// the sentences that describe a weight.
enum class WeightLevel { normal, twice, thrice, half, other };

QString weightLevelName(WeightLevel level);
WeightLevel weightLevelOf(std::optional<double> weight);
// Normal, twice and thrice have chips of their own; half is entered as another value.
bool isPresetWeight(std::optional<double> weight);

// The text a form edits, owned by the form; pickers read and write it.
class TextController : public QObject {
    Q_OBJECT
public:
    explicit TextController(QString text = {}, QObject* parent = nullptr);
    const QString& text() const { return m_text; }
    void setText(const QString& text);

Q_SIGNALS:
    void textChanged(const QString& text);

private:
    QString m_text;
};

// A choice chip with no check mark: primary container and primary ink when selected, a hairline
// border otherwise. A press always reports, also when already selected. Screen readers see one of
// a group of exclusive choices with its selected state.
class MarkedChoiceChip : public QRadioButton {
    Q_OBJECT
public:
    MarkedChoiceChip(const QString& label, bool selected, QWidget* parent = nullptr);

    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void selectedPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void nextCheckState() override {}
};

// The weight picker: "Normal", "El doble", "El triple" and "Un altre valor" with a free field, and
// a sentence under it that says what the weight means.
class WeightChoice : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;                                                   // the question above the chips
        std::function<QString(double weight)> describe;                  // sentence for a valid weight
        std::optional<double> initialWeight;                             // the weight the form starts from
        std::function<std::optional<QString>(const QString&)> validator; // error text or none
        std::optional<QString> errorText;                                // an error the caller found
        QString fieldKey;                                                // object name of the free field
        bool submittable = false;                                        // confirming the field submits
    };

    WeightChoice(TextController* controller, Options options, QWidget* parent = nullptr);
    ~WeightChoice() override;

    // A new controller takes over; the picker stops listening to the old one.
    void setController(TextController* controller);
    void setErrorText(std::optional<QString> errorText);
    // Shows the validator's verdict on the free field, as a form does when it validates.
    bool validate();

    bool isCustom() const { return m_custom; }
    bool startedInvalid() const { return m_startedInvalid; }
    QLineEdit* field() const { return m_field; }
    QString sentence() const;
    MarkedChoiceChip* chip(WeightLevel level) const;

Q_SIGNALS:
    // The picker changed the text, or the user typed in the free field.
    void changed();
    // The user confirmed the free field with the keyboard.
    void submitted(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choosePreset(WeightLevel level, double weight);
    void chooseOther();
    void rebuild();
    void revealField();
    std::optional<QString> fieldError() const;

    QPointer<TextController> m_controller;
    Options m_options;
    bool m_custom = false;
    bool m_startedInvalid = false;
    bool m_showValidation = false;
    MarkedChoiceChip* m_normal;
    MarkedChoiceChip* m_twice;
    MarkedChoiceChip* m_thrice;
    MarkedChoiceChip* m_other;
    QWidget* m_fieldArea;
    QLineEdit* m_field;
    QLabel* m_fieldError;
    QLabel* m_sentence;
    QTimer* m_revealTimer;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace brevalo
