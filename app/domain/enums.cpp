/*
 * Builds the unknown-name error, formatting its message before both names are moved into members.
 */
#include "domain/enums.h"

namespace brevalo {

UnknownEnumName::UnknownEnumName(QString enumName, QString storedName)
    : AppError(QStringLiteral("Valor desconegut per a %1: «%2»").arg(enumName, storedName)),
      m_enumName(std::move(enumName)), m_storedName(std::move(storedName)) {}

} // namespace brevalo
