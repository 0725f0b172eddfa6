/*
 * Parses an RSS update feed with a streaming reader, collects each item's version, page, title,
 * notes and notes link, and keeps the item with the highest valid version. `isVersion` and
 * `compareVersions` decide which versions count and how they order, and `isWebAddress` filters
 * links. A non-RSS root or malformed XML gives an error string; a well-formed feed with no usable
 * item gives an empty optional.
 */
#include "platform/updater/UpdateFeed.h"

#include <QStringList>
#include <QXmlStreamReader>

namespace quill::updater {

// Only "https" passes, and it needs a host: "http" or "file" addresses are refused.
bool isWebAddress(const QUrl& url) {
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

// Accepts dotted digits such as "1.10.2". Rejects "", "1.", ".1", "1..2" and "1.2b", as well as
// anything over 64 characters.
bool isVersion(const QString& text) {
    if (text.isEmpty() || text.size() > 64) return false;
    bool digitBefore = false;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            digitBefore = true;
        } else if (c == u'.' && digitBefore) {
            digitBefore = false;
        } else {
            return false;
        }
    }
    return digitBefore;
}

// An invalid version compares as "0", and missing parts count as 0, so "1.2" equals "1.2.0".
int compareVersions(const QString& a, const QString& b) {
    const QStringList left = isVersion(a) ? a.split(u'.') : QStringList{"0"};
    const QStringList right = isVersion(b) ? b.split(u'.') : QStringList{"0"};
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        // Compare as digit strings without leading zeros, so that no number is too long.
        auto number = [](const QStringList& parts, qsizetype index) {
            QString n = index < parts.size() ? parts[index] : QStringLiteral("0");
            while (n.size() > 1 && n.startsWith(u'0')) n.remove(0, 1);
            return n;
        };
        const QString x = number(left, i);
        const QString y = number(right, i);
        // With leading zeros gone, a longer digit string is the larger number: "10" beats "9" on
        // length. Equal lengths compare digit by digit, so "007" equals "7".
        if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
        if (const int c = x.compare(y); c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}

Expected<std::optional<Release>, QString> newestRelease(const QByteArray& feed) {
    QXmlStreamReader xml(feed);
    std::optional<Release> newest;
    bool sawRss = false;
    bool inItem = false;
    Release item;

    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            const bool ours = xml.namespaceUri() == QLatin1String(feedNamespace);
            // The first start element must be an `rss` element in no namespace, or parsing stops
            // with an error.
            if (!sawRss) {
                if (name != u"rss" || !xml.namespaceUri().isEmpty())
                    return Unexpected(QStringLiteral("The feed is not an RSS document."));
                sawRss = true;
            } else if (name == u"item" && !ours) {
                inItem = true;
                // Clears every field, so one item's values never carry into the next.
                item = Release{};
            } else if (inItem && ours && name == u"version") {
                item.version = xml.readElementText().trimmed();
            } else if (inItem && !ours && xml.namespaceUri().isEmpty() && name == u"link") {
                item.page = QUrl(xml.readElementText().trimmed(), QUrl::StrictMode);
            } else if (inItem && !ours && xml.namespaceUri().isEmpty() && name == u"title") {
                item.title = xml.readElementText().simplified();
            } else if (inItem && !ours && xml.namespaceUri().isEmpty() && name == u"description") {
                const QStringView format =
                    xml.attributes().value(QLatin1String(feedNamespace), QLatin1String("format"));
                // Only "plain-text" is kept. Any other format leaves `notesFormat` unset, and
                // `releaseNotesText` treats unset notes as HTML.
                if (format == u"plain-text") item.notesFormat = format.toString();
                // Includes the text of any child elements.
                item.notes = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (inItem && ours && name == u"releaseNotesLink") {
                const QUrl link(xml.readElementText().trimmed(), QUrl::StrictMode);
                if (isWebAddress(link)) item.notesLink = link;
            }
        } else if (xml.isEndElement() && xml.name() == u"item" && inItem) {
            inItem = false;
            const bool usable = isVersion(item.version) && isWebAddress(item.page);
            if (usable && (!newest || compareVersions(item.version, newest->version) > 0))
                newest = item;
        }
    }
    // A parse error also ends the loop above, so it is checked only here.
    if (xml.hasError())
        return Unexpected(QStringLiteral("The feed is not well-formed: %1").arg(xml.errorString()));
    // Input with no start element at all, such as an empty feed, reaches this point.
    if (!sawRss) return Unexpected(QStringLiteral("The feed is empty."));
    return newest;
}

}  // namespace quill::updater
