#pragma once
// The update feed: an RSS 2.0 document whose items are releases. Each item that counts has
//   <quill:version>           the release's version, numbers separated by dots ("2.1", "2.10.3"),
//                             in the namespace "urn:quillmere:update-feed:1" bound to any prefix;
//   <link>                    the release's web page, an https address, shown to the user and
//                             opened in the browser when the user chooses to install; never
//                             fetched by the program;
//   <title>                   optional, a line for people reading the feed;
//   <description>             optional, the release notes: HTML (escaped or in CDATA, as RSS
//                             carries it), or plain text when the element has the attribute
//                             quill:format="plain-text";
//   <quill:releaseNotesLink>  optional, the release notes on the web: an https address with a
//                             host (any other address is ignored).
// Other elements (pubDate, enclosure, ...) are ignored, and so are items without a valid version
// or an https link. The newest release is the item with the highest version.
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <rss version="2.0" xmlns:quill="urn:quillmere:update-feed:1">
//     <channel>
//       <title>Quillmere</title>
//       <item>
//         <title>Quillmere 2.2</title>
//         <quill:version>2.2</quill:version>
//         <link>https://example.org/quillmere/2.2/</link>
//         <description><![CDATA[<ul><li>Faster start</li></ul>]]></description>
//         <quill:releaseNotesLink>https://example.org/quillmere/2.2/notes</quill:releaseNotesLink>
//       </item>
//     </channel>
//   </rss>

#include <optional>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "core/Expected.h"

namespace quill::updater {

inline constexpr const char* feedNamespace = "urn:quillmere:update-feed:1";

struct Release {
    QString version;
    QUrl page;
    QString title;
    std::optional<QString> notes;
    std::optional<QString> notesFormat;  // "plain-text" when the feed says so; none: HTML
    QUrl notesLink;                      // empty: none
};

// The newest release the feed offers; none for a well-formed feed without usable items. Fails
// with a reason for a document that is not an RSS feed or not well-formed XML.
Expected<std::optional<Release>, QString> newestRelease(const QByteArray& feed);

// An https address with a host: the only kind of address the updater shows or opens.
bool isWebAddress(const QUrl& url);

// Whether `text` is a version: one or more runs of digits separated by single dots.
bool isVersion(const QString& text);

// Compares two versions number by number, a missing number counting as 0 ("2.1" == "2.1.0",
// "2.10" > "2.9"). Text that is not a version counts as "0".
int compareVersions(const QString& a, const QString& b);

}  // namespace quill::updater
