/*
 * Turns a number cell's value into display text through formatNumber.
 */
#include "formats/export/export_table.h"

#include "base/format.h"

namespace brevalo {

QString NumberCell::toString() const {
    return formatNumber(value);
}

} // namespace brevalo
