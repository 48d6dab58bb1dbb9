#pragma once

#include "domain/grade_input.h"

#include <QCoroTask>
#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace brevalo {

// A comment on one grade ("grade-comment-dialog"): closes with the text as typed, or nothing.
class GradeCommentDialog : public QDialog {
    Q_OBJECT
public:
    GradeCommentDialog(const QString& comment, const QString& studentName, QWidget* parent = nullptr);
    QPlainTextEdit* field() const { return m_field; }
    const std::optional<QString>& result() const { return m_result; }

private:
    QPlainTextEdit* m_field;
    std::optional<QString> m_result;
};

// One mark for every student without one ("fill-blanks-dialog"): starts with the maximum.
class FillBlanksDialog : public QDialog {
    Q_OBJECT
public:
    FillBlanksDialog(int count, double maxScore, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    QString errorText() const;
    const std::optional<GradeInput>& result() const { return m_result; }
    void submit();

private:
    double m_max;
    QLineEdit* m_field;
    QLabel* m_error;
    std::optional<GradeInput> m_result;
};

QCoro::Task<std::optional<QString>> showGradeCommentDialog(QWidget* context, QString comment,
                                                           QString studentName);
QCoro::Task<std::optional<GradeInput>> showFillBlanksDialog(QWidget* context, int count, double maxScore);

} // namespace brevalo
