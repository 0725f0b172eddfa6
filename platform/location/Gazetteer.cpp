#include "platform/location/Gazetteer.h"

#include <memory>

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>

#include "platform/resources/OutsideFile.h"

namespace quill::location {

namespace {

// Columns of one line of the list.
enum Column {
    Name,
    Latitude,
    Longitude,
    Country,
    RegionCode,
    RegionName,
    Population,
    OtherNames,
    ColumnCount
};

// The compressed list is about 2.5 MB; a file many times that size is not the list.
constexpr std::size_t maxListBytes = 64u << 20;

// Combining marks that put accents on Latin, Greek and Cyrillic letters. Marks of other scripts
// (Indic vowel signs, kana voicing) are part of the letters and stay.
bool isAccent(char32_t u) {
    return (u >= 0x0300 && u <= 0x036F) || (u >= 0x1AB0 && u <= 0x1AFF) ||
           (u >= 0x1DC0 && u <= 0x1DFF) || (u >= 0x20D0 && u <= 0x20FF) ||
           (u >= 0xFE20 && u <= 0xFE2F);
}

bool isApostropheOrStop(char32_t c) {
    return c == u'\'' || c == u'\u2019' || c == u'\u2018' || c == u'\u02BC' || c == u'.';
}

// Whether a country qualifier ("NO", "Norway", "norway") names the country of code `code`.
bool namesCountry(const QString& folded, const QString& code) {
    if (folded == Gazetteer::fold(code)) return true;
    const QLocale::Territory territory = QLocale::codeToTerritory(code);
    return territory != QLocale::AnyTerritory &&
           folded == Gazetteer::fold(QLocale::territoryToString(territory));
}

}  // namespace

Gazetteer::Gazetteer(QString dataPath) : dataPath_(std::move(dataPath)) {}

QString Gazetteer::fold(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    bool blank = true;  // drops leading blanks and collapses runs
    for (const char32_t c : decomposed.toUcs4()) {
        // Format characters (a zero-width space or joiner pasted with a name, a direction mark)
        // are invisible: they never tell two names apart.
        if (isAccent(c) || isApostropheOrStop(c) || QChar::category(c) == QChar::Other_Format)
            continue;
        if (QChar::isSpace(c) || QChar::category(c) == QChar::Punctuation_Dash) {
            if (!blank) out += u' ';
            blank = true;
            continue;
        }
        blank = false;
        out += QString::fromUcs4(&c, 1);
    }
    if (out.endsWith(u' ')) out.chop(1);
    // Composed again, so that letters built of parts (Hangul syllables) count as one.
    return out.normalized(QString::NormalizationForm_C)
        .toCaseFolded()
        .replace(QChar(0x00DF), QStringLiteral("ss"));
}

GazetteerResult Gazetteer::find(const QString& text) const {
    if (fold(text.section(u',', 0, 0)).isEmpty()) return std::optional<GazetteerEntry>{};
    const auto compressed = readOutsideFile(dataPath_.toStdString(), maxListBytes);
    if (!compressed) {
        return Unexpected(QStringLiteral("The place list %1 could not be opened: %2.")
                              .arg(dataPath_, QString::fromStdString(compressed.error().reason)));
    }
    const QByteArray data = qUncompress(QByteArray::fromStdString(*compressed));
    if (data.isEmpty())
        return Unexpected(QStringLiteral("The place list %1 is damaged.").arg(dataPath_));
    return bestMatch(data, text);
}

std::optional<GazetteerEntry> Gazetteer::bestMatch(QByteArrayView data, const QString& text) {
    QStringList parts = text.split(u',');
    const QString wanted = fold(parts.takeFirst());
    QStringList qualifiers;
    for (const QString& part : parts) {
        const QString q = fold(part);
        if (!q.isEmpty()) qualifiers.append(q);
    }
    if (wanted.isEmpty()) return std::nullopt;

    std::optional<GazetteerEntry> best;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0) end = data.size();
        const QByteArrayView line(data.constData() + start, end - start);
        start = end + 1;

        const QString row = QString::fromUtf8(line);
        const QStringList columns = row.split(u'\t');
        if (columns.size() != ColumnCount) continue;
        const qint64 population = columns[Population].toLongLong();
        if (best && population <= best->population) continue;

        // Folding is the costly step: compare only names whose length is near the wanted one.
        auto matches = [&](const QString& name) {
            return std::abs(name.size() - wanted.size()) <= 3 && fold(name) == wanted;
        };
        bool found = matches(columns[Name]);
        if (!found && !columns[OtherNames].isEmpty()) {
            const QStringList others = columns[OtherNames].split(u',');
            for (const QString& other : others) {
                if (matches(other)) {
                    found = true;
                    break;
                }
            }
        }
        if (!found) continue;

        const QString region = fold(columns[RegionName]);
        const QString regionCode = fold(columns[RegionCode]);
        bool qualified = true;
        for (const QString& q : qualifiers) {
            if (q != region && q != regionCode && !namesCountry(q, columns[Country])) {
                qualified = false;
                break;
            }
        }
        if (!qualified) continue;

        best = GazetteerEntry{
            columns[Name],    columns[Latitude].toDouble(), columns[Longitude].toDouble(),
            columns[Country], columns[RegionCode],          columns[RegionName],
            population};
    }
    return best;
}

void Gazetteer::findLater(const QString& text, QObject* context,
                          std::function<void(GazetteerResult)> done) const {
    // The answer travels through a relay that lives on the context's thread and deletes itself
    // once it has run, so nothing (not even a flush of deferred deletes) can drop it on the way.
    auto* relay = new QObject;
    relay->moveToThread(context->thread());
    QPointer<QObject> guard(context);
    const Gazetteer copy(dataPath_);
    QThreadPool::globalInstance()->start(
        [copy, text, relay, guard, done = std::move(done)]() mutable {
            GazetteerResult result = copy.find(text);
            QMetaObject::invokeMethod(
                relay,
                [relay, guard, done = std::move(done), result = std::move(result)]() mutable {
                    if (guard) done(std::move(result));
                    relay->deleteLater();
                },
                Qt::QueuedConnection);
        });
}

QString Gazetteer::credit() {
    return QStringLiteral(
        "Typed places are looked up in a list of the world’s towns and cities from GeoNames "
        "(geonames.org), licensed under CC BY 4.0.");
}

}  // namespace quill::location
