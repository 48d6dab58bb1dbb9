#pragma once

#include "base/text_input.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QValidator>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace brevalo::student_form {

// Keeps a line edit within the length that will be stored: typing at the limit does nothing and a
// paste is cut at a whole character. Attach with `limitStoredLength`.
class StoredLengthValidator : public QValidator {
    Q_OBJECT
public:
    StoredLengthValidator(QLineEdit* edit, int maxLength);
    State validate(QString& input, int& pos) const override;

private:
    QPointer<QLineEdit> m_edit;
    StoredLengthLimitingFormatter m_formatter;
    QString m_last;
    TextSelection m_lastSelection;
};

void limitStoredLength(QLineEdit* edit, int maxLength);

// The big round picture of the form: the photo, else the initials, else a person icon.
class PhotoAvatar : public QWidget {
    Q_OBJECT
public:
    explicit PhotoAvatar(int radius, QWidget* parent = nullptr);

    // The picture to show; none (or bytes that do not decode) shows the initials.
    void setPhoto(const std::optional<QByteArray>& bytes);
    // Empty initials show the person icon.
    void setInitials(const QString& initials);
    bool showsPhoto() const { return !m_photo.isNull(); }
    QString initials() const { return m_initials; }
    // A spinner over the picture while a new photo is read ("student-form-avatar-busy").
    void setBusy(bool busy);
    bool busy() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_radius;
    QImage m_photo;
    QByteArray m_photoBytes;
    QString m_initials;
    QWidget* m_spinner = nullptr;
};

// An on/off switch drawn as a track with a thumb.
class SwitchToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchToggle(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(52, 32); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A roomy row with a title, a subtitle and a switch at the end; a click anywhere toggles it.
class SwitchTile : public QWidget {
    Q_OBJECT
public:
    SwitchTile(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    SwitchToggle* toggle() const { return m_toggle; }
    bool isChecked() const;
    void setChecked(bool checked);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SwitchToggle* m_toggle;
};

// A filled multi-line field with a lock icon and its label above the text; it grows from
// `minLines` to `maxLines` lines and scrolls beyond.
class NotesField : public QWidget {
    Q_OBJECT
public:
    NotesField(const QString& label, int minLines, int maxLines, QWidget* parent = nullptr);
    QPlainTextEdit* editor() const { return m_editor; }
    QString text() const;
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitHeight();

    QPlainTextEdit* m_editor;
    QLabel* m_label;
    QLabel* m_lock;
    int m_minLines;
    int m_maxLines;
};

} // namespace brevalo::student_form
