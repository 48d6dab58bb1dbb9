#pragma once

#include <QString>

namespace brevalo {

// A range of UTF-16 offsets; (-1, -1) means none.
struct TextRange {
    int start = -1;
    int end = -1;

    bool isValid() const { return start >= 0 && end >= 0; }
    bool isCollapsed() const { return start == end; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// The selection of a text field: base where it was anchored, extent where it ends; a caret has
// base == extent.
struct TextSelection {
    int baseOffset = -1;
    int extentOffset = -1;
    bool upstream = false; // caret affinity
    bool isDirectional = false;

    static TextSelection collapsed(int offset) { return {offset, offset}; }
    bool isValid() const { return baseOffset >= 0 && extentOffset >= 0; }
    bool isCollapsed() const { return baseOffset == extentOffset; }
    int start() const { return std::min(baseOffset, extentOffset); }
    int end() const { return std::max(baseOffset, extentOffset); }
    friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

// What a text field shows: the text, its selection and the input-method composing region.
struct TextEditingValue {
    QString text;
    TextSelection selection;
    TextRange composing;

    friend bool operator==(const TextEditingValue&, const TextEditingValue&) = default;
};

// Keeps a text field within the length that will be stored: UTF-16 units of the text with its
// accents composed. Marks typed after a letter are composed first, typing at the limit does
// nothing, and a cut never splits a character or an emoji.
class StoredLengthLimitingFormatter {
public:
    explicit StoredLengthLimitingFormatter(int maxLength);

    int maxLength() const { return m_maxLength; }

    // The value to show after an edit from `oldValue` to `newValue`.
    TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                      const TextEditingValue& newValue) const;

private:
    int m_maxLength;
};

} // namespace brevalo
