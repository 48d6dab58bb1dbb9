/*
 * Turns a Drive failure into text for messages and logs: toString joins the problem's name with
 * the detail, which the base class keeps as its message.
 */
#include "data/drive/drive_exception.h"

namespace brevalo {

QString driveProblemName(DriveProblem problem) {
    switch (problem) {
    case DriveProblem::offline:
        return QStringLiteral("offline");
    case DriveProblem::unauthorized:
        return QStringLiteral("unauthorized");
    case DriveProblem::storageFull:
        return QStringLiteral("storageFull");
    case DriveProblem::unexpected:
        break;
    }
    // Also reached by a value outside the enum, so each path returns a name.
    return QStringLiteral("unexpected");
}

DriveException::DriveException(DriveProblem problem, QString detail)
    : Failure(std::move(detail)), m_problem(problem) {}

QString DriveException::toString() const {
    return QStringLiteral("DriveException(%1, %2)").arg(driveProblemName(m_problem), message());
}

} // namespace brevalo
