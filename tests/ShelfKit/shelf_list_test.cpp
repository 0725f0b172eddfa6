/*
 * Exercises ShelfList's filtering and its choice among memory, cache file, bundled copy and
 * network, plus two small helpers it relies on. The fixture builds a ShelfLoader whose bundled
 * reader, clock and transport are lambdas that count their calls, so each test can see how often
 * the bundled copy was read and whether a request went out. ShelfList::memory() is process-wide
 * state; SetUp and TearDown reset it so a feed remembered by one test cannot leak into the next.
 * Lists built with the third argument true share that memory; false makes a list load for itself.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "ShelfKit/ShelfList.h"
#include "ShelfKit/ShelfNetwork.h"
#include "ShelfTesting.h"
#include "platform/http/TestLoop.h"

namespace quill {
namespace {

// Reduces entries to their ids, so expectations compare order and membership only.
std::vector<std::string> ids(const std::vector<ShelfEntry>& apps) {
    std::vector<std::string> out;
    for (const ShelfEntry& e : apps) out.push_back(e.id);
    return out;
}

// The expected lists show what visible drops: the entry whose id equals the config's first
// argument is always hidden, and the one whose bundleId matches is hidden only when a bundle id is
// configured.
TEST(ShelfList, VisibleHidesThisAppAndFiltersByDistribution) {
    std::vector<ShelfEntry> apps = {
        testing::app("quillmere"),
        testing::app("same-bundle"),
        testing::app("other-case"),
        testing::app("store", "https://apps.apple.com/app/id1"),
        testing::app("maker"),
        testing::app("storefront", "https://maker.gumroad.com/l/x"),
        testing::app("broken", "not a link"),
    };
    // Only the second entry matches the configured bundle id exactly; the third differs by case
    // and stays visible, so the match is case-sensitive.
    apps[1].bundleId = "com.kelda3920.Quillmere";
    apps[2].bundleId = "com.kelda3920.quillmere";

    const ShelfConfig direct("quillmere", std::nullopt, true, "com.kelda3920.Quillmere", false);
    EXPECT_EQ(direct.utmSource, "quillmere");
    EXPECT_EQ(ids(ShelfList::visible(apps, direct)),
              (std::vector<std::string>{"other-case", "store", "maker", "storefront", "broken"}));

    const ShelfConfig noBundle("quillmere", "campaign", true, std::nullopt, false);
    EXPECT_EQ(ids(ShelfList::visible(apps, noBundle)),
              (std::vector<std::string>{"same-bundle", "other-case", "store", "maker", "storefront",
                                        "broken"}));

    // With the third argument false, only the store-link entry survives; maker-site, storefront
    // and unparsable links are all dropped.
    const ShelfConfig appStore("quillmere", std::nullopt, false, "com.kelda3920.Quillmere", false);
    EXPECT_EQ(ids(ShelfList::visible(apps, appStore)), (std::vector<std::string>{"store"}));
}

// Network is refused only when the first flag is true and the second false; the other three
// combinations allow it.
TEST(ShelfNetwork, AllowedUnlessSandboxedWithoutNetworkClient) {
    EXPECT_TRUE(ShelfNetwork::allowed(false, false));
    EXPECT_TRUE(ShelfNetwork::allowed(false, true));
    EXPECT_FALSE(ShelfNetwork::allowed(true, false));
    EXPECT_TRUE(ShelfNetwork::allowed(true, true));
}

// rawValue and shelfSourceFromRaw must invert each other for all four sources, and parsing is
// case-sensitive: a capitalized name yields nullopt.
TEST(ShelfSource, RawValuesRoundTrip) {
    for (ShelfSource s :
         {ShelfSource::network, ShelfSource::cache, ShelfSource::bundled, ShelfSource::none}) {
        EXPECT_EQ(shelfSourceFromRaw(rawValue(s)), s);
    }
    EXPECT_EQ(shelfSourceFromRaw("Cache"), std::nullopt);
}

class ShelfListTest : public ::testing::Test {
protected:
    // The core application must exist before Qt objects are used, and memory is cleared so each
    // test starts with nothing remembered.
    void SetUp() override {
        http::ensureCoreApplication();
        ShelfList::memory().reset();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { ShelfList::memory().reset(); }

    // The bundled reader returns the bundled member and counts reads, the clock is fixed, and the
    // transport answers every request with 200 and the fetched feed without touching the network.
    ShelfLoader loader() {
        return {QUrl("https://brambleworth.app/mac/more-apps.json"), dir.path(),
                [this]() -> std::optional<QByteArray> {
                    ++bundledReads;
                    return bundled;
                },
                [] { return ShelfLoader::Clock::time_point(std::chrono::hours(500000)); },
                [this](http::Request, QObject*, http::Completion done) {
                    ++requests;
                    done(http::Response{200,
                                        {},
                                        testing::bytes(fetched),
                                        QUrl("https://brambleworth.app/mac/more-apps.json")});
                }};
    }
    // No bundle id and the third argument true, so only the entry with the first argument's id is
    // hidden; that is why a list built from resourceCopy shows only inkwell.
    ShelfConfig config(bool allowsNetwork = false) {
        return ShelfConfig("quillmere", std::nullopt, true, std::nullopt, allowsNetwork);
    }
    QString cacheFile() const { return dir.filePath("more-apps.json"); }

    QTemporaryDir dir;
    std::optional<QByteArray> bundled;
    int bundledReads = 0;
    int requests = 0;
    // Three feeds with distinct ids let each test tell whether entries came from the bundled copy,
    // the cache file or the network.
    const ShelfFeed resourceCopy =
        testing::feed({testing::app("quillmere"), testing::app("inkwell")});
    const ShelfFeed cached = testing::feed({testing::app("teapot")});
    const ShelfFeed fetched =
        testing::feed({testing::app("lanternfish"), testing::app("marginalia")});
};

// A failed load leaves memory empty, so the next list reads the bundled copy again: two reads in
// all.
TEST_F(ShelfListTest, WithNothingToReadStaysEmptyAndLooksAgainNextTime) {
    ShelfList first(config(), loader(), true);
    EXPECT_TRUE(first.apps().empty());
    EXPECT_EQ(first.source(), ShelfSource::none);
    EXPECT_FALSE(ShelfList::memory());

    bundled = testing::bytes(resourceCopy);
    ShelfList second(config(), loader(), true);
    EXPECT_EQ(ids(second.apps()), (std::vector<std::string>{"inkwell"}));
    EXPECT_EQ(second.source(), ShelfSource::bundled);
    EXPECT_EQ(bundledReads, 2);
}

TEST_F(ShelfListTest, MemoryServesLaterListsWithoutReadingFiles) {
    bundled = testing::bytes(resourceCopy);
    ShelfList first(config(), loader(), true);
    ASSERT_EQ(first.source(), ShelfSource::bundled);

    // A valid cache file appears; the remembered feed still wins for lists that use memory.
    testing::writeAll(cacheFile(), testing::bytes(cached));
    ShelfList second(config(), loader(), true);
    EXPECT_EQ(second.source(), ShelfSource::bundled);
    EXPECT_EQ(second.apps(), first.apps());
    // Still one read: the second list took its feed from memory and never called the bundled
    // reader.
    EXPECT_EQ(bundledReads, 1);

    // Opting out of memory makes this list find the cache file, which outranks the bundled copy.
    ShelfList own(config(), loader(), false);
    EXPECT_EQ(own.source(), ShelfSource::cache);
    EXPECT_EQ(ids(own.apps()), (std::vector<std::string>{"teapot"}));
}

// With network disallowed, refresh returns false at once; the short spin gives any stray
// asynchronous work time to show up, and no request, signal or metadata file may appear.
TEST_F(ShelfListTest, RefreshWithoutNetworkDoesNothing) {
    bundled = testing::bytes(resourceCopy);
    ShelfList list(config(false), loader(), true);
    QSignalSpy changes(&list, &ShelfList::appsChanged);
    EXPECT_FALSE(list.refresh());
    http::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("more-apps.meta.json")));
}

TEST_F(ShelfListTest, RefreshReplacesTheEntriesAndRemembersTheCache) {
    bundled = testing::bytes(resourceCopy);
    ShelfList list(config(true), loader(), false);
    QSignalSpy apps(&list, &ShelfList::appsChanged);
    QSignalSpy source(&list, &ShelfList::sourceChanged);
    QSignalSpy finished(&list, &ShelfList::refreshFinished);
    ASSERT_TRUE(list.refresh());
    // refreshFinished arrives asynchronously, so the test waits for it before checking the result.
    ASSERT_TRUE(http::waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(list.source(), ShelfSource::network);
    EXPECT_EQ(ids(list.apps()), (std::vector<std::string>{"lanternfish", "marginalia"}));
    // Each signal fires exactly once for the change from bundled entries to network entries.
    EXPECT_EQ(apps.count(), 1);
    EXPECT_EQ(source.count(), 1);

    // A memory-sharing list built afterwards reports cache rather than network, with the same
    // entries.
    ShelfList later(config(), loader(), true);
    EXPECT_EQ(later.source(), ShelfSource::cache);
    EXPECT_EQ(later.apps(), list.apps());

    // Applying the same feed again tells no observer.
    list.apply(fetched, ShelfSource::network);
    EXPECT_EQ(apps.count(), 1);
    EXPECT_EQ(source.count(), 1);

    // The next refresh within the day asks nobody.
    ASSERT_TRUE(list.refresh());
    ASSERT_TRUE(http::waitUntil([&] { return finished.count() == 2; }));
    // Still one request, since the fixed clock means less than a day has passed since the stored
    // check, yet refreshFinished fires again.
    EXPECT_EQ(requests, 1);
}

}  // namespace
}  // namespace quill
