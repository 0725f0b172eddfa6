/*
 * Tests the shelf window and its list view. They check the shared window that openShelfWindow
 * returns, the rows a ShelfListView builds from a ShelfList, the accessible text and link each row
 * opens, the campaign link of the see-all row, and the tints and symbol tiles. Two tests build
 * their own ShelfList from a ShelfLoader whose fetch returns no data, apply a feed made by the
 * testing helpers, and read back what the view shows. The window is never destroyed between tests,
 * so later tests reuse whatever state earlier ones left in it.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "ShelfKit/ShelfList.h"
#include "ShelfKit/ShelfListView.h"
#include "ShelfKit/ShelfRow.h"
#include "ShelfKit/ShelfView.h"
#include "ShelfTesting.h"

namespace quill {
namespace {

// The test runs offscreen in English with an empty cache folder, so the window shows the feed
// copy in the resources.
class ShelfWindowTest : public ::testing::Test {
protected:
    // Widgets need a QApplication, so one is made once for the whole suite and reused if another
    // suite already made it; argc and argv are static because Qt requires them to stay valid for
    // the application's whole lifetime.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "shelf-window-test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
};

// Reads each row's child QLabel named "title", in row order, and assumes every row has such a
// label.
QStringList rowTitles(const ShelfListView& view) {
    QStringList titles;
    for (const ShelfRow* row : view.rows()) titles << row->findChild<QLabel*>("title")->text();
    return titles;
}

TEST_F(ShelfWindowTest, OpensOneWindowWithARowPerEntry) {
    QWidget* window = openShelfWindow();
    ASSERT_TRUE(window);
    // A second call must hand back the very same widget pointer rather than building another
    // window.
    EXPECT_EQ(openShelfWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(440, 400));
    // Equal minimum and maximum sizes are how a fixed, non-resizable size shows up in Qt.
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "not resizable";
    EXPECT_EQ(window->windowTitle(), "More Apps");
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);

    const auto* view = window->findChild<ShelfListView*>();
    ASSERT_TRUE(view);
    // Every entry of the feed copy but Quillmere's own.
    EXPECT_EQ(rowTitles(*view), (QStringList{"Inkwell", "Teapot", "Lanternfish", "Marginalia"}));
    EXPECT_EQ(view->list()->source(), ShelfSource::bundled);
    ASSERT_TRUE(view->seeAllRow());
    EXPECT_EQ(view->seeAllRow()->accessibleName(), "See all apps on brambleworth.app");
    EXPECT_EQ(
        view->caption()->text(),
        "App Store apps open on the App Store\u2019s website; the others on brambleworth.app.");

    // Closing keeps the window; opening again shows the same one.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(openShelfWindow(), window);
    EXPECT_TRUE(window->isVisible());
    int windows = 0;
    // Counting top-level widgets by the object name "shelfWindow" would also catch a duplicate
    // window that is hidden, which the pointer check alone would miss.
    for (QWidget* w : QApplication::topLevelWidgets()) windows += w->objectName() == "shelfWindow";
    EXPECT_EQ(windows, 1);

    // The footer's button opens the same window.
    ShelfFooter footer;
    // The window is closed first so that only the button click can make it visible again.
    window->close();
    QPushButton* button = footer.findChild<QPushButton*>();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QString::fromUtf8("More Apps\u2026"));
    button->click();
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ShelfWindowTest, RowsReadTheirLinkKindAndOpenTheirLink) {
    // This setup differs from AppStoreBuildShowsNoSeeAllRow in the feed URL and in the third
    // ShelfConfig argument (true here), and these tests tie those differences to the see-all row
    // appearing.
    ShelfLoader loader{QUrl("https://brambleworth.app/mac/more-apps.json"),
                       QTemporaryDir().path(),
                       [] { return std::optional<QByteArray>(); },
                       ShelfLoader::Clock::now,
                       {}};
    auto* list = new ShelfList(ShelfConfig("quillmere", std::nullopt, true, std::nullopt, false),
                               loader, false);
    ShelfEntry store = testing::app("teapot", "https://apps.apple.com/app/id2");
    // Only a title is localized and the detail is left empty; the hint checked below still reads
    // "What teapot does.", so a missing localized detail falls back to the entry's own.
    store.localized =
        std::map<std::string, ShelfEntry::Localized>{{"en", {"Teapot Timer", std::nullopt}}};
    ShelfEntry unsafe = testing::app("unsafe", "javascript:alert(1)");  // never validated
    list->apply(testing::feed({testing::app("inkwell"), store,
                               testing::app("shop", "https://maker.gumroad.com/l/shop"), unsafe}),
                ShelfSource::bundled);

    ShelfListView view(list);
    std::vector<QUrl> opened;
    view.setOpenURL([&](const QUrl& url) { opened.push_back(url); });
    const auto rows = view.rows();
    // Four entries go in and three rows come out, because the entry with the javascript link is
    // dropped.
    ASSERT_EQ(rows.size(), 3u) << "no row for a link that breaks the rules";

    // The name tells where the link goes: "on brambleworth.app" for the default link, "the App
    // Store's website" for apps.apple.com, and "in your browser" for any other host. Titles
    // without a localization come from testing::app, for example "App inkwell".
    EXPECT_EQ(rows[0]->accessibleName(), "Opens App inkwell on brambleworth.app");
    EXPECT_EQ(rows[1]->accessibleName(), "Opens Teapot Timer on the App Store\u2019s website");
    EXPECT_EQ(rows[2]->accessibleName(), "Opens App shop in your browser");
    // Each row is read as one link with its detail as the hint.
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(rows[1]);
    ASSERT_TRUE(a11y);
    EXPECT_EQ(a11y->role(), QAccessible::Link);
    EXPECT_EQ(a11y->childCount(), 0);
    EXPECT_EQ(a11y->text(QAccessible::Name), "Opens Teapot Timer on the App Store\u2019s website");
    EXPECT_EQ(a11y->text(QAccessible::Description), "What teapot does.");

    // Clicks reach the callback set by setOpenURL, so the order of opened follows the three rows
    // and then the see-all row.
    for (ShelfRow* row : rows) QTest::mouseClick(row, Qt::LeftButton);
    view.seeAllRow()->click();
    ASSERT_EQ(opened.size(), 4u);
    // Only the brambleworth.app link gains utm parameters, with utm_source taken from the
    // ShelfConfig name "quillmere"; the App Store and other links pass through unchanged.
    EXPECT_EQ(opened[0].toString(),
              "https://brambleworth.app/"
              "inkwell?utm_source=quillmere&utm_medium=mac-app&utm_campaign=more-apps");
    EXPECT_EQ(opened[1].toString(), "https://apps.apple.com/app/id2");
    EXPECT_EQ(opened[2].toString(), "https://maker.gumroad.com/l/shop");
    EXPECT_EQ(opened[3], SeeAllMacAppsRow::allAppsLink("quillmere"));

    // A refresh in place rebuilds the rows.
    list->apply(testing::feed({testing::app("marginalia")}), ShelfSource::network);
    EXPECT_EQ(rowTitles(view), QStringList{"App marginalia"});
}

TEST_F(ShelfWindowTest, AppStoreBuildShowsNoSeeAllRow) {
    // An empty feed URL, and a false third ShelfConfig argument, give the build with no see-all
    // row.
    ShelfLoader loader{QUrl(),
                       QTemporaryDir().path(),
                       [] { return std::optional<QByteArray>(); },
                       ShelfLoader::Clock::now,
                       {}};
    auto* list = new ShelfList(ShelfConfig("quillmere", std::nullopt, false, std::nullopt, false),
                               loader, false);
    list->apply(testing::feed({testing::app("inkwell"),
                               testing::app("teapot", "https://apps.apple.com/app/id2")}),
                ShelfSource::cache);
    ShelfListView view(list);
    EXPECT_EQ(view.seeAllRow(), nullptr);
    EXPECT_EQ(view.caption()->text(), "Each one opens on the App Store\u2019s website.");
    // Only the App Store entry gets a row in this build; the brambleworth.app entry inkwell is
    // left out.
    EXPECT_EQ(rowTitles(view), QStringList{"App teapot"});
}

TEST_F(ShelfWindowTest, SeeAllLinkAlwaysCarriesACampaign) {
    // The tail is the same for every case; utm_content=all marks the see-all link.
    const QString tail = "&utm_medium=mac-app&utm_campaign=more-apps&utm_content=all";
    // utm_source keeps the source name only when it is acceptable. A 61-character name, a leading
    // hyphen, an uppercase letter, an empty string, or query characters such as "&" and "=" all
    // fall back to "mac-app", so the name can never change the query.
    for (const auto& [source, campaign] :
         std::vector<std::pair<QString, QString>>{{"quillmere", "quillmere"},
                                                  {QString(61, 'q'), "mac-app"},
                                                  {"-quill", "mac-app"},
                                                  {"Quill", "mac-app"},
                                                  {"", "mac-app"},
                                                  {"a&b=c", "mac-app"}}) {
        EXPECT_EQ(SeeAllMacAppsRow::allAppsLink(source).toString(),
                  "https://brambleworth.app/mac?utm_source=" + campaign + tail)
            << source.toStdString();
    }
}

TEST_F(ShelfWindowTest, TintsAndTheFallbackSymbol) {
    // tintColor matches names without regard to case, and any unknown name falls back to blue,
    // which is (0, 122, 255).
    const QColor blue = tintColor("blue");
    EXPECT_EQ(blue, QColor(0, 122, 255));
    EXPECT_EQ(tintColor("Blue"), blue);
    EXPECT_EQ(tintColor("ultraviolet"), blue);
    EXPECT_NE(tintColor("gray"), blue);
    EXPECT_NE(tintColor("indigo"), blue);
    QStringList names;
    for (const char* t : {"red", "orange", "yellow", "green", "mint", "teal", "cyan", "indigo",
                          "purple", "pink", "brown", "gray"}) {
        EXPECT_NE(tintColor(t), blue) << t;
        names << tintColor(t).name();
    }
    // After duplicates are removed, 12 names must remain, so the twelve named tints differ from
    // each other as well as from blue.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 12);

    // A symbol with no image draws the generic application glyph.
    const QColor gray = tintColor("gray");
    // An unknown symbol draws exactly the same pixels as app.fill. Every tile is 36 by 36.
    EXPECT_EQ(shelfTile("no.such.symbol", gray).toImage(), shelfTile("app.fill", gray).toImage());
    EXPECT_NE(shelfTile("square.grid.2x2.fill", gray).toImage(),
              shelfTile("app.fill", gray).toImage());
    EXPECT_EQ(shelfTile("app.fill", gray).size(), QSize(36, 36));
}

// Every symbol the bundled feed names is one we ship, so each row shows its own glyph.
TEST_F(ShelfWindowTest, EachBundledEntryShowsItsOwnSymbol) {
    // The window may already be open from OpensOneWindowWithARowPerEntry; either way its rows come
    // from the bundled feed.
    QWidget* window = openShelfWindow();
    const auto* view = window->findChild<ShelfListView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(view->rows().empty());
    const QImage generic = shelfTile("app.fill", tintColor("blue")).toImage();
    QSet<QString> symbols;
    for (const ShelfRow* row : view->rows()) {
        const QString symbol = QString::fromStdString(row->app().symbol);
        symbols << symbol;
        // A tile that matched the generic glyph would mean the symbol has no image and fell back
        // to app.fill.
        EXPECT_NE(shelfTile(symbol, tintColor("blue")).toImage(), generic) << symbol.toStdString();
    }
    // The set has as many symbols as there are rows, so no two bundled entries share a symbol.
    EXPECT_EQ(symbols.size(), static_cast<qsizetype>(view->rows().size()))
        << "each entry its own glyph";
}

}  // namespace
}  // namespace quill
