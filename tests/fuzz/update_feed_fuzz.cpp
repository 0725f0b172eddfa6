// The update feed's reader over arbitrary bytes (with the system's Qt XML reader, which this build
// cannot instrument: coverage guides through our reader), and the release notes' plain-text rule
// over the same bytes. Nothing may crash; an offered release has a version and an https page;
// notes come out as non-empty lines without blanks at their ends or a carriage return, within the
// size the cap allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QStringList>

#include "platform/updater/ReleaseNotes.h"
#include "platform/updater/UpdateFeed.h"

namespace {

void checkNotes(const QString& text, bool html) {
    if (text.toUtf8().size() > quill::updater::maxReleaseNotesBytes * 3) std::abort();
    if (!html || text.isEmpty()) return;
    if (text.contains(u'\r')) std::abort();
    // Blanks as the rule knows them: tabs and space separators.
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    for (const QString& line : text.split(u'\n')) {
        if (line.isEmpty() || blank(line.front()) || blank(line.back())) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quill::updater;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    if (const auto newest = newestRelease(bytes); newest && *newest) {
        const Release& release = **newest;
        if (!isVersion(release.version) || !isWebAddress(release.page)) std::abort();
        if (!release.notesLink.isEmpty() && !isWebAddress(release.notesLink)) std::abort();
        checkNotes(releaseNotesText(release.notes, release.notesFormat), !release.notesFormat);
    }

    const QString text = QString::fromUtf8(bytes);
    checkNotes(releaseNotesText(text, std::nullopt), true);
    checkNotes(releaseNotesText(text, QStringLiteral("plain-text")), false);

    // Versions compare consistently, whatever the text.
    const qsizetype half = text.size() / 2;
    const QString a = text.left(half), b = text.mid(half);
    if (compareVersions(a, b) != -compareVersions(b, a) || compareVersions(a, a) != 0) std::abort();
    return 0;
}
