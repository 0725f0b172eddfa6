/*
 * Checks ShelfLocalization: choosing a language from the host's localizations or the user's
 * languages, reducing locale identifiers to language codes, whether the Spanish table covers every
 * key, and how formatted texts fill their argument. English and Spanish have tables in these
 * cases; French and German fall back to English.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "ShelfKit/ShelfLocalization.h"
#include "ShelfKit/ShelfResources.h"
#include "platform/http/TestLoop.h"

namespace quill {
namespace {

using L = ShelfLocalization;

// When the host is an app bundle or has translations beyond Base, its first preferred language
// decides, and a choice the shelf has no table for (pt) gives English instead of moving on to es;
// otherwise the first of the user's languages with a table wins, with English as the fallback.
TEST(ShelfLocalization, PickFollowsTheHostOrTheUsersLanguages) {
    struct Case {
        QStringList localizations, preferred, languages;
        bool isAppBundle;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // An application with translations of its own: its first preferred match decides.
        {{"en", "es"}, {"es-MX", "en"}, {"fr-FR"}, true, "es"},
        {{"en", "pt"}, {"pt-BR", "es"}, {"es-ES"}, true, "en"},
        {{"en"}, {}, {"es-ES"}, true, "en"},
        {{"Base"}, {"es_ES"}, {"fr-FR"}, true, "es"},
        {{"en", "es"}, {"es"}, {}, false, "es"},
        // A host without translations: the first of the user's languages that is supported.
        {{"Base"}, {"en"}, {"fr-FR", "es-ES"}, false, "es"},
        {{}, {}, {"fr-FR", "de", "en-GB", "es"}, false, "en"},
        {{"Base"}, {"en"}, {"fr-FR"}, false, "en"},
        {{}, {}, {}, false, "en"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(L::pick(c.localizations, c.preferred, c.languages, c.isAppBundle), c.expected)
            << c.preferred.join(',').toStdString() << " / " << c.languages.join(',').toStdString();
    }
}

// Lowercases the part before the first -, _ or ., as es-MX, en_GB and es_ES.UTF-8 show, but C
// keeps its case and x-private is returned whole.
TEST(ShelfLocalization, LanguageCodeOfALocaleIdentifier) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"es-MX", "es"},
        {"en_GB", "en"},
        {"es_ES.UTF-8", "es"},
        {"ES", "es"},
        {"zh-Hans-CN", "zh"},
        {"C", "C"},
        {"", ""},
        {"x-private", "x-private"},
    };
    for (const auto& [identifier, code] : cases)
        EXPECT_EQ(L::languageCode(identifier), code) << identifier.toStdString();
}

TEST(ShelfLocalization, ChosenOnceFromTheEnvironment) {
    http::ensureCoreApplication();
    // The test runs with LANGUAGE=fr_FR:es_ES: French is not supported, Spanish is.
    EXPECT_EQ(L::language(), "es");
}

// Each key needs a non-blank Spanish value with as many %@ placeholders as the key, and text must
// really translate it; the size check then rules out keys the code no longer uses.
TEST(ShelfLocalization, SpanishTableCoversEveryKey) {
    http::ensureCoreApplication();
    QFile file(QDir(L::bundle("es")).filePath("Localizable.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
    for (const QString& key : L::keys()) {
        ASSERT_TRUE(table.contains(key)) << key.toStdString();
        const QString spanish = table.value(key).toString();
        EXPECT_FALSE(spanish.trimmed().isEmpty()) << key.toStdString();
        EXPECT_EQ(spanish.count("%@"), key.count("%@")) << key.toStdString();
        EXPECT_NE(L::text(key, "es"), key) << key.toStdString();
    }
    EXPECT_EQ(table.size(), L::keys().size()) << "no stale keys";
}

// Languages without a table, and a code like ../es that is not a plain language, fall back to
// English; the argument is inserted once and its own %@ is not expanded again.
TEST(ShelfLocalization, TextsFillTheirArgumentOnce) {
    http::ensureCoreApplication();
    EXPECT_EQ(L::opensInAppStore("Tetera", "es"), "Abre Tetera en la web del App Store");
    EXPECT_EQ(L::opensInAppStore("Tetera", "fr"), "Opens Tetera on the App Store\u2019s website")
        << "no French table";
    EXPECT_EQ(L::opensInAppStore("Tetera", "../es"),
              "Opens Tetera on the App Store\u2019s website");
    EXPECT_EQ(L::opensOnMakerSite("Inkwell", "en"), "Opens Inkwell on brambleworth.app");
    EXPECT_EQ(L::opensInBrowser("100%@ Sure", "en"), "Opens 100%@ Sure in your browser");
    EXPECT_EQ(L::madeBy("Quillmere", "en"),
              "Quillmere is made by Brambleworth, who also make other small apps.");
    EXPECT_EQ(
        L::caption(true, "en"),
        "App Store apps open on the App Store\u2019s website; the others on brambleworth.app.");
    EXPECT_EQ(L::caption(false, "en"), "Each one opens on the App Store\u2019s website.");
    EXPECT_EQ(L::caption(false, "es").contains("brambleworth.app"), false);
    EXPECT_EQ(L::text(L::Key::menuTitle(), "en"), QString::fromUtf8("More Apps\u2026"));
    // A language without a table maps to the top resources directory.
    EXPECT_EQ(L::bundle("fr"), ShelfResources::directory());
}

}  // namespace
}  // namespace quill
