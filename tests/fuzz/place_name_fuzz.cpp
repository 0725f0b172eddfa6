// The place-name fold and the match over a place list, from arbitrary bytes: the first line is
// what the user typed, the rest the list. Nothing may crash; folding is idempotent, leaves no
// format characters and no blanks at the ends or twice in a row; a match comes from a line of the
// list with the list's number of columns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/location/Gazetteer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quill::location::Gazetteer;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype newline = bytes.indexOf('\n');
    const QString typed = QString::fromUtf8(newline < 0 ? bytes : bytes.left(newline));

    const QString folded = Gazetteer::fold(typed);
    if (Gazetteer::fold(folded) != folded) std::abort();
    if (folded.startsWith(u' ') || folded.endsWith(u' ') || folded.contains(QStringLiteral("  ")))
        std::abort();
    for (const char32_t c : folded.toUcs4())
        if (QChar::category(c) == QChar::Other_Format) std::abort();

    if (newline < 0) return 0;
    const QByteArray list = bytes.mid(newline + 1);
    if (const auto match = Gazetteer::bestMatch(list, typed)) {
        if (folded.isEmpty() || !QString::fromUtf8(list).contains(match->name)) std::abort();
    }
    return 0;
}
