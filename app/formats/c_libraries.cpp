/*
 * Defines the three accessors that hand out the function tables, from one macro with two forms. In
 * the late-loading build an accessor opens its library and looks up each listed function by name;
 * otherwise it takes the addresses the linker resolved. Callers see the same tables either way.
 */
#include "formats/c_libraries.h"

#include "base/app_error.h"

#if BREVALO_LATE_LIBRARIES
#include "platform/late_library.h"
#endif

namespace brevalo {

namespace {

#if BREVALO_LATE_LIBRARIES

// `reason` is either the loader's error text or the name of the function that was not found.
[[noreturn]] void missing(const char* library, const QString& reason) {
    throw missingProgramPart(QString::fromUtf8(library), reason);
}

template <typename Table> Table load(const char* fileName, void (*fill)(Table&, void*, const char*)) {
    QString error;
    void* library = openLateLibrary(fileName, &error);
    if (!library)
        missing(fileName, error);
    Table table{};
    fill(table, library, fileName);
    return table;
}

// Expands inside the lambda of BREVALO_LIBRARY, so it relies on that lambda's parameter names
// `table`, `library` and `fileName`.
#define BREVALO_FILL_ENTRY(name)                                                                             \
    table.name = reinterpret_cast<decltype(table.name)>(lateLibrarySymbol(library, #name));                  \
    if (!table.name)                                                                                         \
        missing(fileName, QStringLiteral(#name));

// If load throws, the static stays uninitialised and the next call tries again; concurrent first
// calls wait for one another.
#define BREVALO_LIBRARY(Type, accessor, list, soname)                                                        \
    const Type& accessor() {                                                                                 \
        static const Type table = load<Type>(                                                                \
            soname, [](Type& table, void* library, const char* fileName) { list(BREVALO_FILL_ENTRY) });      \
        return table;                                                                                        \
    }

#else

// The addresses fill the table by position, which works because the same list declares its
// members.
#define BREVALO_LINKED_ENTRY(name) &::name,
#define BREVALO_LIBRARY(Type, accessor, list, soname)                                                        \
    const Type& accessor() {                                                                                 \
        static const Type table{list(BREVALO_LINKED_ENTRY)};                                                 \
        return table;                                                                                        \
    }

#endif

} // namespace

BREVALO_LIBRARY(ZipLibrary, zipLibrary, BREVALO_ZIP_FUNCTIONS, BREVALO_LIBZIP_FILE)
BREVALO_LIBRARY(XlsxLibrary, xlsxLibrary, BREVALO_XLSX_FUNCTIONS, BREVALO_XLSXWRITER_FILE)
BREVALO_LIBRARY(PdfLibrary, pdfLibrary, BREVALO_PDF_FUNCTIONS, BREVALO_HPDF_FILE)

} // namespace brevalo
