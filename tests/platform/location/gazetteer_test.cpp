// Typed place names against the built-in place list.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>

#include "platform/location/Gazetteer.h"

namespace quill::location {
namespace {

QString listPath() {
    // Path of the compressed place list, built from QUILL_SOURCE_DIR.
    return QDir(qEnvironmentVariable("QUILL_SOURCE_DIR")).filePath("resources/places/cities.tsv.z");
}

TEST(Gazetteer, FoldIgnoresCaseAccentsAndPunctuation) {
    struct Case {
        const char* a;
        const char* b;
    };
    // Pairs cover case, accents, punctuation and doubled spaces, ß against SS, surrounding
    // whitespace, full-width letters, and Hangul, which must fold to itself.
    for (const Case& c : std::initializer_list<Case>{{"Zürich", "ZURICH"},
                                                     {"Saint-Étienne", "saint  etienne"},
                                                     {"St. John’s", "st johns"},
                                                     {"Straße", "STRASSE"},
                                                     {"  Kraków ", "krakow"},
                                                     {"Ｔｏｋｙｏ", "tokyo"},
                                                     {"서울", "서울"},
                                                     // format characters pasted with a name
                                                     {"Os\u200Blo", "Oslo"},
                                                     {"\u200EBergen\u2060", "bergen"},
                                                     {"Troms\U000E0020\u00F8", "TROMS\u00D8"}}) {
        // Both sides are folded and compared, so the test does not fix fold's exact output, only
        // which inputs are equal.
        EXPECT_EQ(Gazetteer::fold(QString::fromUtf8(c.a)), Gazetteer::fold(QString::fromUtf8(c.b)))
            << c.a;
    }
    // Folding must not be so loose that a shorter prefix matches.
    EXPECT_NE(Gazetteer::fold("Oslo"), Gazetteer::fold("Osl"));
}

TEST(Gazetteer, FindsPlacesInManyCountriesAndScripts) {
    const Gazetteer gazetteer(listPath());
    struct Case {
        const char* typed;
        const char* name;
        const char* country;
    };
    // Names in other scripts or languages map to the listed name. A qualifier after a comma
    // narrows the match: a state name, a country code, a state abbreviation or a country name.
    const Case cases[] = {
        {"Oslo", "Oslo", "NO"},           {"zurich", "Zürich", "CH"},
        {"Sao Paulo", "São Paulo", "BR"}, {"saint etienne", "Saint-Étienne", "FR"},
        {"Reykjavik", "Reykjavík", "IS"}, {"München", "Munich", "DE"},
        {"東京", "Tokyo", "JP"},          {"Москва", "Moscow", "RU"},
        {"القاهرة", "Cairo", "EG"},       {"서울", "Seoul", "KR"},
        {"  Paris \n", "Paris", "FR"},    {"Paris, Texas", "Paris", "US"},
        {"Paris, us", "Paris", "US"},     {"Portland, Maine", "Portland", "US"},
        {"Denver, CO", "Denver", "US"},   {"Cambridge, United Kingdom", "Cambridge", "GB"},
    };
    for (const Case& c : cases) {
        const auto found = gazetteer.find(QString::fromUtf8(c.typed));
        // find has two layers: the outer one says whether the list could be read, the inner one
        // whether a place matched.
        ASSERT_TRUE(found.has_value()) << c.typed;
        ASSERT_TRUE(found->has_value()) << c.typed;
        EXPECT_EQ((*found)->name, QString::fromUtf8(c.name)) << c.typed;
        EXPECT_EQ((*found)->country, QString::fromUtf8(c.country)) << c.typed;
    }

    const auto oslo = gazetteer.find("Oslo");
    ASSERT_TRUE(oslo.has_value() && oslo->has_value());
    EXPECT_EQ((*oslo)->regionName, "Oslo");
    // Coordinates are checked within 0.05 degrees.
    EXPECT_NEAR((*oslo)->latitude, 59.91, 0.05);
    EXPECT_NEAR((*oslo)->longitude, 10.75, 0.05);

    const auto maine = gazetteer.find("Portland, Maine");
    ASSERT_TRUE(maine.has_value() && maine->has_value());
    EXPECT_EQ((*maine)->regionName, "Maine");
}

TEST(Gazetteer, UnknownOrBlankTextFindsNothing) {
    const Gazetteer gazetteer(listPath());
    // "Oslo, Japan" pairs a known name with a qualifier that does not match; the result must be no
    // place, not a qualifier that is ignored.
    for (const char* typed : {"Xyzzyqwvville", "", "   ", ",", "Oslo, Japan"}) {
        const auto found = gazetteer.find(QString::fromUtf8(typed));
        ASSERT_TRUE(found.has_value()) << typed;
        // The list was readable, so only the inner layer is empty: a miss, not an error.
        EXPECT_FALSE(found->has_value()) << typed;
    }
}

TEST(Gazetteer, AnUnreadableListIsAnErrorNotAMiss) {
    // An unreadable list leaves the outer layer empty, an error, unlike the miss above.
    const auto missing = Gazetteer("/nonexistent/cities.tsv.z").find("Oslo");
    EXPECT_FALSE(missing.has_value());

    const QString damaged = QDir::temp().filePath("quill-gazetteer-damaged.z");
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Plain text where compressed data is expected must also be an error.
    file.write("not compressed at all");
    file.close();
    EXPECT_FALSE(Gazetteer(damaged).find("Oslo").has_value());
    QFile::remove(damaged);

    // Something in the list's place that is not a file is refused at once, not waited for.
    const QString fifo = QDir::temp().filePath("quill-gazetteer-fifo.z");
    // mkfifo fails if the path exists, so any earlier leftover is removed first.
    QFile::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // Opening a FIFO for reading would block until a writer appears; the lookup must return at
    // once with a "not a regular file" error.
    const auto refused = Gazetteer(fifo).find("Oslo");
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().contains("not a regular file")) << refused.error().toStdString();
    QFile::remove(fifo);
}

}  // namespace
}  // namespace quill::location
