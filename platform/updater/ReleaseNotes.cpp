#include "platform/updater/ReleaseNotes.h"

#include <cstdint>

#include <QRegularExpression>
#include <QStringList>

namespace quill::updater {

namespace {

constexpr auto patternOptions = QRegularExpression::UseUnicodePropertiesOption;

// The longest prefix of at most maxReleaseNotesBytes in UTF-8 that ends at a character boundary.
QString capped(const QString& notes) {
    if (notes.size() * 3 <= maxReleaseNotesBytes) return notes;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < notes.size();) {
        const char16_t c = notes[i].unicode();
        const bool pair =
            QChar::isHighSurrogate(c) && i + 1 < notes.size() && notes[i + 1].isLowSurrogate();
        const qsizetype size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + size > maxReleaseNotesBytes) return notes.left(i);
        bytes += size;
        i += pair ? 2 : 1;
    }
    return notes;
}

// Scripts and style sheets go with their content: each "<script ...>" or "<style ...>" up to the
// first closing tag of its own name. An opening tag with no closing tag after it stays, and so
// does everything after it of its kind, which keeps the pass linear on unclosed tags.
QString withoutScriptsAndStyles(const QString& text) {
    static const QRegularExpression opening(QStringLiteral("(?i)<(script|style)"), patternOptions);
    QString out;
    qsizetype copied = 0;               // text before this is in `out` or dropped
    qsizetype tagEnd = -1;              // the first '>' after the last opening looked at
    bool unclosed[2] = {false, false};  // script, style
    // One pass of the matcher over the text (each separate match would check the whole text).
    for (auto it = opening.globalMatch(text); it.hasNext() && !(unclosed[0] && unclosed[1]);) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype start = m.capturedStart();
        const int kind = m.capturedLength(1) == 6 ? 0 : 1;
        if (start < copied || unclosed[kind]) continue;
        if (tagEnd < m.capturedEnd()) tagEnd = text.indexOf(u'>', m.capturedEnd());
        if (tagEnd < 0) break;  // no tag ends after this point
        const QString closing = QStringLiteral("</") + m.captured(1) + u'>';
        const qsizetype close = text.indexOf(closing, tagEnd + 1, Qt::CaseInsensitive);
        if (close < 0) {
            unclosed[kind] = true;
            continue;
        }
        out += QStringView(text).mid(copied, start - copied);
        copied = close + closing.size();
    }
    out += QStringView(text).mid(copied);
    return out;
}

// The character of a numeric reference's digits, or none when they are no number in the base,
// overflow 32 bits or name no Unicode scalar value.
std::optional<char32_t> referencedCharacter(QStringView digits, int base) {
    std::uint64_t value = 0;
    for (QChar d : digits) {
        const int v = d.isDigit() ? d.unicode() - u'0' : (d.unicode() | 0x20) - u'a' + 10;
        if (v >= base) return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(v);
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    if (value >= 0x110000 || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(value);
}

// Controls are shown as U+FFFD, but for tab and the line breaks (CR becomes a line feed later).
bool isShownControl(char32_t c) {
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    return control && c != u'\t' && c != u'\n' && c != u'\r';
}

QString decodeNumericReferences(const QString& text) {
    static const QRegularExpression reference(QStringLiteral("&#(x?)([0-9A-Fa-f]+);"),
                                              patternOptions);
    QString out;
    qsizetype last = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const auto c = referencedCharacter(m.capturedView(2), m.capturedView(1) == u"x" ? 16 : 10);
        if (!c) {
            out += m.capturedView(0);
        } else if (isShownControl(*c)) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += QString::fromUcs4(&*c, 1);
        }
    }
    out += QStringView(text).mid(last);
    return out;
}

bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QString trimmedBlanks(const QString& line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isBlank(line[begin])) ++begin;
    while (end > begin && isBlank(line[end - 1])) --end;
    return line.mid(begin, end - begin);
}

}  // namespace

QString releaseNotesText(const std::optional<QString>& notes,
                         const std::optional<QString>& format) {
    if (!notes || notes->isEmpty()) return {};
    QString text = capped(*notes);
    if (format && format->toLower() != u"html") return text.trimmed();

    static const QRegularExpression cdata(QStringLiteral("(?i)<!\\[CDATA\\[|\\]\\]>"),
                                          patternOptions);
    static const QRegularExpression listItem(QStringLiteral("(?i)<li[^>]*>"), patternOptions);
    static const QRegularExpression lineBreak(QStringLiteral("(?i)<br\\s*/?>"), patternOptions);
    static const QRegularExpression blockEnd(QStringLiteral("(?i)</(p|li|ul|ol|h[1-6]|div)>"),
                                             patternOptions);
    static const QRegularExpression blockStart(QStringLiteral("(?i)<(p|h[1-6]|div)[^>]*>"),
                                               patternOptions);
    static const QRegularExpression anyTag(QStringLiteral("<[^>]+>"), patternOptions);
    text.replace(cdata, QString());
    text = withoutScriptsAndStyles(text);
    text.replace(listItem, QStringLiteral("\n\u2022 "));
    text.replace(lineBreak, QStringLiteral("\n"));
    text.replace(blockEnd, QStringLiteral("\n"));
    text.replace(blockStart, QStringLiteral("\n"));
    text.replace(anyTag, QString());

    static const std::pair<const char*, const char16_t*> entities[] = {
        {"&quot;", u"\""},      {"&apos;", u"'"},       {"&#39;", u"'"},
        {"&lt;", u"<"},         {"&gt;", u">"},         {"&nbsp;", u" "},
        {"&ndash;", u"\u2013"}, {"&mdash;", u"\u2014"}, {"&hellip;", u"\u2026"},
        {"&rsquo;", u"\u2019"}, {"&lsquo;", u"\u2018"}, {"&rdquo;", u"\u201D"},
        {"&ldquo;", u"\u201C"},
    };
    for (const auto& [entity, character] : entities)
        text.replace(QLatin1String(entity), QString::fromUtf16(character));
    text = decodeNumericReferences(text);
    text.replace(QLatin1String("&amp;"), QStringLiteral("&"));

    text.replace(QLatin1String("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\x{00A0}]+"), patternOptions);
    QStringList lines;
    for (QString& line : text.split(u'\n')) {
        line.replace(blanks, QStringLiteral(" "));
        line = trimmedBlanks(line);
        if (!line.isEmpty()) lines << line;
    }
    return lines.join(u'\n');
}

}  // namespace quill::updater
