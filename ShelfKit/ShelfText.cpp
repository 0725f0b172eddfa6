/*
 * Decodes UTF-8 strictly into Unicode scalars and measures text in grapheme clusters with Qt's
 * boundary finder. Both characterCount and prefix walk the boundaries through one shared helper.
 * The remaining tests classify single scalars by fixed ranges or by Qt's general category.
 */
#include "ShelfKit/ShelfText.h"

#include <QChar>
#include <QString>
#include <QTextBoundaryFinder>

namespace quill::shelftext {

std::optional<std::u32string> scalars(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        int extra = 0;
        char32_t c = 0;
        char32_t min = 0;
        // Lead bytes 0xC0, 0xC1 and those above 0xF4 fall to the else branch and fail, as does a
        // continuation byte in lead position.
        if (b0 < 0x80) {
            c = b0;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            extra = 1, c = b0 & 0x1Fu, min = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            extra = 2, c = b0 & 0x0Fu, min = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            extra = 3, c = b0 & 0x07u, min = 0x10000;
        } else {
            return std::nullopt;
        }
        // A sequence needs extra + 1 bytes from i. For example, a three-byte lead with only two
        // bytes left fails here instead of reading past the end.
        if (utf8.size() - i <= static_cast<std::size_t>(extra) && extra > 0) return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(utf8[i + k]);
            if ((b & 0xC0u) != 0x80u) return std::nullopt;
            c = (c << 6) | (b & 0x3Fu);
        }
        // Rejects overlong forms (such as a two-byte form of a value below 0x80), values past
        // U+10FFFF, and surrogates.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        out.push_back(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

namespace {

// Offsets (in UTF-16 units) of the grapheme boundaries after each character.
template <class Visit>
void forEachCharacterEnd(const QString& s, Visit visit) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype end = 0;
    while ((end = finder.toNextBoundary()) != -1) {
        // A false return from the visitor stops the walk early.
        if (end > 0 && !visit(end)) return;
    }
}

}  // namespace

std::size_t characterCount(const std::u32string& text) {
    if (text.empty()) return 0;
    // The scalars are converted to UTF-16 for the boundary finder.
    const QString s = QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
    std::size_t n = 0;
    forEachCharacterEnd(s, [&](qsizetype) {
        ++n;
        return true;
    });
    return n;
}

std::string prefix(std::string_view utf8, std::size_t n) {
    const QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    qsizetype cut = s.size();
    std::size_t seen = 0;
    if (n == 0) {
        cut = 0;
    } else {
        forEachCharacterEnd(s, [&](qsizetype end) {
            // Stops at the n-th boundary. With fewer than n characters, cut keeps the full length.
            // For "ab" with n = 1 the cut is 1, so "a" is returned.
            if (++seen < n) return true;
            cut = end;
            return false;
        });
    }
    // The cut is in UTF-16 units and always falls on a boundary, so a surrogate pair is never
    // split.
    return s.first(cut).toStdString();
}

bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool isTrimmedSpace(char32_t c) {
    // Line breaks are not trimmed here; they fall under isForbiddenInText instead.
    return c == 0x09 || QChar::category(c) == QChar::Separator_Space;
}

bool isForbiddenInText(char32_t c) {
    switch (QChar::category(c)) {
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned: return true;
        default: return false;
    }
}

}  // namespace quill::shelftext
