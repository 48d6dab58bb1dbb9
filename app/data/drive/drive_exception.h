#pragma once

// The failure of every request to Google: Drive requests and the sign-in's token calls.

#include "base/app_error.h"

namespace brevalo {

// In this order: the sync controller maps them, in this order, to its issues.
enum class DriveProblem { offline, unauthorized, storageFull, unexpected };
QString driveProblemName(DriveProblem problem);

class DriveException : public Failure {
public:
    DriveException(DriveProblem problem, QString detail);
    DriveProblem problem() const { return m_problem; }
    const QString& detail() const { return message(); }
    QString typeName() const override { return QStringLiteral("DriveException"); }
    // "DriveException(<problem>, <detail>)"
    QString toString() const;

private:
    DriveProblem m_problem;
};

} // namespace brevalo
