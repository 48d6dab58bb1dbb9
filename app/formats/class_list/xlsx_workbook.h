#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace brevalo::class_list_detail {

// One worksheet cell's value as the workbook stores it.
struct WorkbookCell {
    enum class Kind { empty, text, integer, number, boolean, date, time, dateTime, formula };
    Kind kind = Kind::empty;
    QString text; // text, or the formula's text
    double number = 0;
    qint64 integer = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

// Dates as 2012-03-07, times as 9:05, numbers without a needless ".0", booleans and computed
// formulas as "".
QString cellText(const WorkbookCell& cell);
// A formula's own text when it is plain words; "" for anything that computes.
QString formulaText(const QString& formula);

struct WorkbookSheet {
    QString name;
    QList<QStringList> rows; // rows that hold cells, in order; an absent cell reads as ""
};

// Bounds on what one workbook may make us hold.
struct WorkbookLimits {
    qint64 inflatedBytes = 64 * 1024 * 1024; // all zip entries together
    qint64 cells = 1'000'000;                // cells materialised into rows, blanks included
};

// Every sheet, in the workbook's order. Throws on anything it cannot read or that passes a limit.
QList<WorkbookSheet> readWorkbook(const QByteArray& bytes, const WorkbookLimits& limits = {});

} // namespace brevalo::class_list_detail
