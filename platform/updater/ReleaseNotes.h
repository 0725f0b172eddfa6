#pragma once
// Release notes from the update feed (often HTML) as the plain text that the update bar and the
// update box show: never rendered, so a feed's markup can neither run nor load anything.

#include <optional>

#include <QString>

namespace quill::updater {

// Release notes longer than this (UTF-8 bytes) are cut at a character boundary before they are
// read, which bounds the time the conversion can take whatever the feed holds.
inline constexpr qsizetype maxReleaseNotesBytes = 64 * 1024;

// Release notes as plain text: empty for no notes; trimmed for a format other than "html";
// otherwise HTML with its tags, scripts and character references turned into text lines, blank
// lines dropped.
QString releaseNotesText(const std::optional<QString>& notes, const std::optional<QString>& format);

}  // namespace quill::updater
