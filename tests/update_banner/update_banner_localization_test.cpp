// The bar's texts: chosen from the environment (the test runs with French, then Spanish), both
// tables complete, and placeholders filled in order.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/http/TestLoop.h"
#include "platform/localization/Localization.h"
#include "platform/resources/Resources.h"
#include "update_banner/UpdateBannerLocalization.h"

namespace quill {
namespace {

using L = UpdateBannerLocalization;

QJsonObject table(const QString& language) {
    QFile file(QDir(QString::fromStdString(resourcePath("update_banner").string()))
                   .filePath(language + ".lproj/Localizable.json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

TEST(UpdateBannerLocalization, SpanishIsChosenWhenTheUserPrefersFrenchThenSpanish) {
    http::ensureCoreApplication();
    EXPECT_EQ(L::language(), "es");
    EXPECT_TRUE(L::bundle().endsWith("es.lproj"));
    EXPECT_EQ(L::text(L::Key::later), QString::fromUtf8("Más tarde"));
}

TEST(UpdateBannerLocalization, BothTablesCoverEveryKey) {
    http::ensureCoreApplication();
    const QJsonObject english = table("en");
    const QJsonObject spanish = table("es");
    for (const QString& key : L::keys()) {
        EXPECT_EQ(english.value(key).toString(), key) << key.toStdString();
        const QString es = spanish.value(key).toString();
        EXPECT_FALSE(es.trimmed().isEmpty()) << key.toStdString();
        EXPECT_NE(es, key) << key.toStdString();
        EXPECT_EQ(es.count("%@"), key.count("%@")) << key.toStdString();
        // This program runs on Linux: no text speaks of another system.
        for (const QString& text : {key, es}) {
            EXPECT_FALSE(text.contains("Mac")) << text.toStdString();
            EXPECT_FALSE(text.contains("macOS")) << text.toStdString();
        }
    }
    EXPECT_EQ(english.size(), L::keys().size()) << "no stale keys";
    EXPECT_EQ(spanish.size(), L::keys().size()) << "no stale keys";
}

TEST(UpdateBannerLocalization, PlaceholdersFillInOrderInOnePass) {
    http::ensureCoreApplication();
    EXPECT_EQ(L::text(L::Key::title, "en", {"Quillmere", "2.2"}), "Quillmere 2.2 is available");
    EXPECT_EQ(L::text(L::Key::notesHeading, "es", {"Quillmere", "2.2"}),
              "Novedades de Quillmere 2.2");
    // A value that holds a placeholder is not filled again; missing values leave theirs.
    EXPECT_EQ(localization::fill("%@ and %@", {"%@", "b"}), "%@ and b");
    EXPECT_EQ(localization::fill("%@ and %@", {"a"}), "a and %@");
    EXPECT_EQ(L::text(QStringLiteral("No such key %@"), "es", {"x"}), "No such key x");
    // The install hint promises nothing that is not done: nothing is downloaded or restarted.
    EXPECT_EQ(L::text(L::Key::installHint, "en", {"Quillmere"}),
              "Opens the page of the new version of Quillmere in your browser.");
}

}  // namespace
}  // namespace quill
