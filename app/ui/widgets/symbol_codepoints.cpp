/*
 * Looks symbol names up in a constant table by binary search, without allocating. The UTF-16 name
 * is first narrowed to a zero-terminated ASCII key on the stack, then compared byte by byte with
 * the table's names, so the table must stay in strcmp order for the search to work. A name that
 * cannot be narrowed or is not in the table gives no value, which `SymbolGlyphs::glyph` takes as
 * its cue to shape the name instead. Nothing here changes after start, so calls share no mutable
 * state.
 */
#include "ui/widgets/symbol_codepoints.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace brevalo {

namespace {

// By name, in byte order: each name's code point in the bundled symbol font. Generated from the
// names the program draws; a test checks each against the ligature the font makes of the name.
constexpr SymbolCodepoint kCodepoints[] = {
    {"account_tree", 0xe97a},
    {"add", 0xe145},
    {"archive", 0xe149},
    {"arrow_back", 0xe5c4},
    {"arrow_downward", 0xe5db},
    {"arrow_forward", 0xe5c8},
    {"arrow_upward", 0xe5d8},
    {"assignment", 0xe85d},
    {"assignment_ind", 0xe85e},
    {"assignment_late", 0xe85f},
    {"backspace", 0xe14a},
    {"backup", 0xe864},
    {"badge", 0xea67},
    {"balance", 0xeaf6},
    {"bar_chart", 0xe26b},
    {"block", 0xe14b},
    {"bolt", 0xea0b},
    {"bookmark", 0xe866},
    {"calculate", 0xea5f},
    {"calendar_month", 0xebcc},
    {"calendar_today", 0xe935},
    {"chat_bubble", 0xe0ca},
    {"check", 0xe5ca},
    {"check_circle", 0xe86c},
    {"checklist", 0xe6b1},
    {"chevron_left", 0xe5cb},
    {"chevron_right", 0xe5cc},
    {"class", 0xe86e},
    {"close", 0xe5cd},
    {"cloud", 0xe2bd},
    {"cloud_done", 0xe2bf},
    {"cloud_off", 0xe2c1},
    {"cloud_upload", 0xe2c3},
    {"code", 0xe86f},
    {"comment", 0xe0b9},
    {"content_copy", 0xe14d},
    {"content_paste", 0xe14f},
    {"dark_mode", 0xe51c},
    {"date_range", 0xe916},
    {"delete", 0xe872},
    {"delete_forever", 0xe92b},
    {"delete_outline", 0xe92e},
    {"delete_sweep", 0xe16c},
    {"description", 0xe873},
    {"dns", 0xe875},
    {"do_not_disturb_on", 0xe644},
    {"done", 0xe876},
    {"done_all", 0xe877},
    {"download_done", 0xf091},
    {"drag_handle", 0xe25d},
    {"drag_indicator", 0xe945},
    {"edit", 0xe3c9},
    {"edit_note", 0xe745},
    {"email", 0xe0be},
    {"error", 0xe000},
    {"error_outline", 0xe001},
    {"event_available", 0xe614},
    {"event_busy", 0xe615},
    {"event_note", 0xe616},
    {"event_repeat", 0xeb7b},
    {"expand_less", 0xe5ce},
    {"expand_more", 0xe5cf},
    {"exposure_zero", 0xe3cf},
    {"file_open", 0xeaf3},
    {"folder", 0xe2c7},
    {"folder_open", 0xe2c8},
    {"folder_shared", 0xe2c9},
    {"functions", 0xe24a},
    {"gesture", 0xe155},
    {"grading", 0xea4f},
    {"grid_on", 0xe3ec},
    {"grid_view", 0xe9b0},
    {"group", 0xe7ef},
    {"group_add", 0xe7f0},
    {"group_off", 0xe747},
    {"groups", 0xf233},
    {"hide_image", 0xf022},
    {"history", 0xe889},
    {"home", 0xe88a},
    {"how_to_reg", 0xe174},
    {"http", 0xe902},
    {"https", 0xe88d},
    {"image", 0xe3f4},
    {"info", 0xe88e},
    {"info_outline", 0xe88f},
    {"input", 0xe890},
    {"insights", 0xf092},
    {"inventory_2", 0xe1a1},
    {"key", 0xe73c},
    {"label", 0xe892},
    {"light", 0xf02a},
    {"lightbulb", 0xe0f0},
    {"lightbulb_outline", 0xe90f},
    {"link", 0xe157},
    {"list", 0xe896},
    {"lock", 0xe897},
    {"mail", 0xe158},
    {"menu_book", 0xea19},
    {"military_tech", 0xea3f},
    {"more", 0xe619},
    {"more_vert", 0xe5d4},
    {"note", 0xe06f},
    {"note_add", 0xe89c},
    {"notes", 0xe26c},
    {"people", 0xe7fb},
    {"person", 0xe7fd},
    {"person_add", 0xe7fe},
    {"person_off", 0xe510},
    {"person_outline", 0xe7ff},
    {"phone", 0xe0cd},
    {"photo_library", 0xe413},
    {"picture_as_pdf", 0xe415},
    {"playlist_add", 0xe03b},
    {"policy", 0xea17},
    {"print", 0xe8ad},
    {"privacy_tip", 0xf0dc},
    {"psychology", 0xea4a},
    {"push_pin", 0xf10d},
    {"radio_button_unchecked", 0xe836},
    {"record_voice_over", 0xe91f},
    {"redo", 0xe15a},
    {"refresh", 0xe5d5},
    {"remove", 0xe15b},
    {"remove_circle_outline", 0xe15d},
    {"report", 0xe160},
    {"restart_alt", 0xf053},
    {"restore", 0xe8b3},
    {"rule", 0xf1c2},
    {"save", 0xe161},
    {"save_alt", 0xe171},
    {"schedule", 0xe8b5},
    {"school", 0xe80c},
    {"science", 0xea4b},
    {"score", 0xe269},
    {"search", 0xe8b6},
    {"search_off", 0xea76},
    {"settings", 0xe8b8},
    {"settings_backup_restore", 0xe8ba},
    {"share", 0xe80d},
    {"shield", 0xe9e0},
    {"show_chart", 0xe6e1},
    {"smartphone", 0xe32c},
    {"sort", 0xe164},
    {"sticky_note_2", 0xf1fc},
    {"subject", 0xe8d2},
    {"support_agent", 0xf0e2},
    {"swap_horiz", 0xe8d4},
    {"sync", 0xe627},
    {"sync_disabled", 0xe628},
    {"tab", 0xe8d8},
    {"table_chart", 0xe265},
    {"thumb_down", 0xe8db},
    {"thumb_up", 0xe8dc},
    {"thumbs_up_down", 0xe8dd},
    {"timelapse", 0xe422},
    {"today", 0xe8df},
    {"token", 0xea25},
    {"touch_app", 0xe913},
    {"tune", 0xe429},
    {"unarchive", 0xe169},
    {"upload_file", 0xe9fc},
    {"view_agenda", 0xe8e9},
    {"view_column", 0xe8ec},
    {"view_list", 0xe8ef},
    {"visibility_off", 0xe8f5},
    {"warning", 0xe002},
    {"warning_amber", 0xf083},
    {"wb_sunny", 0xe430},
    {"weekend", 0xe16b},
    {"widgets", 0xe1bd},
};

} // namespace

// The checks before the search protect the fixed buffer and keep foreign characters out. Matching
// is case-sensitive: "Add" does not find "add".
std::optional<char32_t> symbolCodepoint(QStringView name) {
    // Room for 39 characters and the terminator; the longest name in the table,
    // "settings_backup_restore", has 23. A longer name added to the table must still fit, or it
    // could never be found.
    char key[40];
    // `>=` keeps a place for the terminator: a name of 39 characters puts it in key[39], the last
    // element, while one of 40 would write past the end.
    if (name.isEmpty() || name.size() >= qsizetype(sizeof key))
        return std::nullopt;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        // Refused before the cast, which would drop the high byte: U+0161 would become 0x61, the
        // letter "a", and a name that is not in the table could match one that is. Halves of
        // surrogate pairs are turned away here too.
        if (c > 0x7f)
            return std::nullopt;
        key[i] = char(c);
    }
    key[name.size()] = '\0';
    const auto* end = std::end(kCodepoints);
    // Needs the table in the same order as strcmp: "_" (0x5f) comes before the small letters, so
    // "group_off" stands before "groups", and a name stands before its own extensions, as "error"
    // before "error_outline". An entry out of place can make itself or others impossible to find.
    const auto* found = std::lower_bound(std::begin(kCodepoints), end, key, [](const SymbolCodepoint& e, const char* k) {
        return std::strcmp(e.name, k) < 0;
    });
    // lower_bound gives the first name not below the key, which need not be equal: "adder" lands
    // on "archive" and is refused by the comparison. A key after "widgets" gives `end`, which must
    // be tested first because it cannot be read.
    if (found == end || std::strcmp(found->name, key) != 0)
        return std::nullopt;
    return found->codepoint;
}

// A view of the static table, not a copy: it stays valid for the program's life.
std::span<const SymbolCodepoint> symbolCodepoints() {
    return kCodepoints;
}

} // namespace brevalo
