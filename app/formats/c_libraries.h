#pragma once

// The C libraries that write and read archives, workbooks and PDF files, reached through tables
// of their functions. Where the build loads them late (BREVALO_LATE_LIBRARIES), a table is filled
// from the library when first asked for, so that a start neither maps nor binds them nor what they
// link; otherwise it holds the functions the program is linked with.

#include <hpdf.h>
#include <hpdf_doc.h>
#include <hpdf_objects.h>
#include <xlsxwriter.h>
#include <zip.h>

namespace brevalo {

// The functions of each library the program calls; a call added elsewhere goes here first.
// clang-format off
#define BREVALO_ZIP_FUNCTIONS(X) \
    X(zip_close) X(zip_discard) X(zip_error_fini) X(zip_error_init) X(zip_error_strerror) \
    X(zip_fclose) X(zip_file_add) X(zip_file_set_mtime) X(zip_fopen_index) X(zip_fread) \
    X(zip_get_name) X(zip_get_num_entries) X(zip_name_locate) X(zip_open_from_source) \
    X(zip_set_file_compression) X(zip_source_buffer) X(zip_source_buffer_create) \
    X(zip_source_close) X(zip_source_free) X(zip_source_keep) X(zip_source_open) \
    X(zip_source_read) X(zip_source_seek) X(zip_source_tell) X(zip_stat_index) X(zip_stat_init)
#define BREVALO_XLSX_FUNCTIONS(X) \
    X(format_set_align) X(format_set_bg_color) X(format_set_bold) X(format_set_border) \
    X(format_set_border_color) X(format_set_font_color) X(format_set_font_size) \
    X(format_set_italic) X(format_set_num_format) X(format_set_pattern) X(format_set_text_wrap) \
    X(workbook_add_format) X(workbook_add_worksheet) X(workbook_close) X(workbook_new_opt) \
    X(worksheet_activate) X(worksheet_merge_range) X(worksheet_set_column) X(worksheet_set_row) \
    X(worksheet_write_blank) X(worksheet_write_number) X(worksheet_write_string)
#define BREVALO_PDF_FUNCTIONS(X) \
    X(HPDF_AddPage) X(HPDF_DictStream_New) X(HPDF_Dict_Add) X(HPDF_Font_GetAscent) \
    X(HPDF_Font_GetDescent) X(HPDF_Font_TextWidth) X(HPDF_Free) X(HPDF_GetFont) \
    X(HPDF_GetStreamSize) X(HPDF_LoadJpegImageFromMem) X(HPDF_LoadTTFontFromFile) X(HPDF_New) \
    X(HPDF_Page_BeginText) X(HPDF_Page_Circle) X(HPDF_Page_Clip) X(HPDF_Page_ClosePath) \
    X(HPDF_Page_Concat) \
    X(HPDF_Page_CurveTo) X(HPDF_Page_DrawImage) X(HPDF_Page_EndPath) X(HPDF_Page_EndText) \
    X(HPDF_Page_Fill) X(HPDF_Page_FillStroke) X(HPDF_Page_GRestore) X(HPDF_Page_GSave) \
    X(HPDF_Page_LineTo) X(HPDF_Page_MoveTo) X(HPDF_Page_Rectangle) X(HPDF_Page_SetDash) \
    X(HPDF_Page_SetFontAndSize) X(HPDF_Page_SetHeight) X(HPDF_Page_SetLineJoin) \
    X(HPDF_Page_SetLineWidth) X(HPDF_Page_SetRGBFill) X(HPDF_Page_SetRGBStroke) \
    X(HPDF_Page_SetWidth) X(HPDF_Page_Stroke) X(HPDF_Page_TextOut) X(HPDF_ReadFromStream) \
    X(HPDF_SaveToStream) X(HPDF_SetCompressionMode) X(HPDF_SetCurrentEncoder) \
    X(HPDF_SetInfoAttr) X(HPDF_Stream_WriteStr) X(HPDF_UseUTFEncodings)

// clang-format on

#define BREVALO_TABLE_ENTRY(name) decltype(&::name) name;
struct ZipLibrary {
    BREVALO_ZIP_FUNCTIONS(BREVALO_TABLE_ENTRY)
};
struct XlsxLibrary {
    BREVALO_XLSX_FUNCTIONS(BREVALO_TABLE_ENTRY)
};
struct PdfLibrary {
    BREVALO_PDF_FUNCTIONS(BREVALO_TABLE_ENTRY)
};
#undef BREVALO_TABLE_ENTRY

// Each throws AppError when its library cannot be loaded or lacks a function; the table, once
// filled, stays for the process.
const ZipLibrary& zipLibrary();
const XlsxLibrary& xlsxLibrary();
const PdfLibrary& pdfLibrary();

} // namespace brevalo
