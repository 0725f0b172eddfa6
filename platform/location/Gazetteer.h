#pragma once
// The built-in list of the world's towns and cities, for turning a typed name into coordinates
// without asking any service. The list (resources/places/cities.tsv.z) comes from GeoNames and
// holds every place of at least 5,000 inhabitants and every capital and regional seat, with the
// names the place goes by in other languages and scripts for places of 15,000 and more.
//
// Matching ignores case, accents, hyphens, apostrophes and full stops, so "zurich", "Zürich",
// "ZÜRICH" find the same place and "Sao Paulo" finds São Paulo; names in other scripts
// ("東京", "Москва") match the place's names in those scripts. Text after the first comma narrows
// the choice: each further part must name the place's country (ISO code or English name) or its
// region ("Paris, US", "Portland, Maine", "Denver, CO, United States"). Among several matches the
// most populous wins.

#include <functional>
#include <optional>

#include <QByteArrayView>
#include <QString>

#include "core/Expected.h"

class QObject;

namespace quill::location {

struct GazetteerEntry {
    QString name;          // the place's own name, as the list writes it
    double latitude = 0;   // degrees north
    double longitude = 0;  // degrees east
    QString country;       // ISO 3166-1 alpha-2 code
    QString regionCode;    // first-level administrative division code ("CO" for Colorado)
    QString regionName;    // its name, empty when the list has none
    qint64 population = 0;
};

using GazetteerResult = Expected<std::optional<GazetteerEntry>, QString>;

class Gazetteer {
public:
    // `dataPath`: the compressed list. Nothing is read until the first search.
    explicit Gazetteer(QString dataPath);

    // The best match for the typed text; none when nothing matches or the text is blank. Fails
    // with a reason when the list cannot be read. Reads the list on every call and keeps none of
    // it, so that a search costs memory only while it runs; safe to call from any thread.
    GazetteerResult find(const QString& text) const;
    // The matching itself, over the list's uncompressed lines: "<name>, <qualifier>, ..." names
    // a place by its name or one of its other names (folded), each qualifier its region's name
    // or code or its country's code or name; the most populous such place wins.
    static std::optional<GazetteerEntry> bestMatch(QByteArrayView list, const QString& text);

    // find() on a worker thread; `done` runs later on the context object's thread, and not at
    // all when the context object is gone by then.
    void findLater(const QString& text, QObject* context,
                   std::function<void(GazetteerResult)> done) const;

    // The form names are compared in: compatibility-decomposed, the accents of Latin, Greek and
    // Cyrillic letters removed, composed again, case-folded ("ß" as "ss"), hyphens and dashes as
    // blanks, apostrophes, full stops and format characters (zero-width spaces and joiners,
    // direction marks) removed, blanks collapsed and trimmed.
    static QString fold(const QString& text);

    // The credit the list's licence asks for, for the settings window's data sources.
    static QString credit();

    const QString& dataPath() const { return dataPath_; }

private:
    QString dataPath_;
};

}  // namespace quill::location
