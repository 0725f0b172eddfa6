// The thumbnail store over a temporary resource folder and cache folder, with a fake renderer.
// Pictures are solid colours, so that each test can tell which source a thumbnail came from.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "QuillmereApp/ThumbnailStore.h"
#include "engine/SceneClasses.h"

namespace quill {
namespace {

using namespace std::chrono_literals;

void ensureApp() {
    static int argc = 1;
    static char name[] = "app_thumbnail_store";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app =
        QCoreApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)app;
}

QImage solid(int width, int height, QColor colour) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

const QColor bundleColour(200, 0, 0);
const QColor cacheColour(0, 200, 0);
const QColor renderColour(0, 0, 200);

QColor centre(const QImage& picture) {
    return picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

const SceneInfo& reef() { return SceneInfo::deepReef(); }
const SceneInfo& lake() { return SceneInfo::alpineLake(); }
const SceneInfo& castle() { return SceneInfo::fairytaleCastle(); }

struct RenderCall {
    SceneID id;
    QSize pixels;
    float hour;
};

class ThumbnailStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        ASSERT_TRUE(dir.isValid());
        writeFile(resources() + "/shaders/Shared.glsl", "// shared\n");
    }

    QString resources() const { return dir.filePath("resources"); }
    QString cache() const { return dir.filePath("cache"); }

    std::unique_ptr<ThumbnailStore> makeStore(const QString& build = "45") {
        auto store = std::make_unique<ThumbnailStore>(
            ThumbnailStore::Config{resources(), cache(), "1.2", build, interval});
        store->setRender(
            [this](const SceneInfo& scene, QSize pixels, float hour) -> std::optional<QImage> {
                // The render thread may make scenes, which reads the class registry without a lock.
                EXPECT_TRUE(SceneClasses::closed())
                    << "a render started with the scene-class registry open";
                calls.push_back({scene.id, pixels, hour});
                return renderResult;
            });
        return store;
    }

    void putBundle(const SceneInfo& scene, const QImage& picture) {
        QDir().mkpath(resources() + "/thumbnails");
        ASSERT_TRUE(picture.save(resources() + "/thumbnails/" +
                                 QString::fromStdString(scene.id.rawValue) + "-thumb.png"));
    }
    void putCache(const ThumbnailStore& store, const SceneInfo& scene, const QImage& picture) {
        QDir().mkpath(cache() + "/Quillmere-thumbs");
        ASSERT_TRUE(picture.save(store.cacheFilePath(scene.id)));
    }
    QStringList cacheFiles() const {
        return QDir(cache() + "/Quillmere-thumbs").entryList(QDir::Files, QDir::Name);
    }
    // Runs the event loop until the store has worked off its queue.
    void drain(ThumbnailStore& store) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store.working(); }, 5000));
    }

    QTemporaryDir dir;
    std::chrono::milliseconds interval = 20ms;
    std::optional<QImage> renderResult = solid(576, 324, renderColour);
    std::vector<RenderCall> calls;
};

void expectShownSize(const std::optional<QImage>& picture) {
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->deviceIndependentSize(), QSizeF(288, 162));
}

// ---- the version tag

TEST(ThumbnailVersionTag, HashAndDigits) {
    // Published FNV-1a test vectors.
    EXPECT_EQ(ThumbnailStore::fnv1a64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(ThumbnailStore::fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(ThumbnailStore::fnv1a64("foobar"), 0x85944171f73967e8ULL);
    // Continuing a hash is hashing the concatenation.
    EXPECT_EQ(ThumbnailStore::fnv1a64("bar", ThumbnailStore::fnv1a64("foo")),
              ThumbnailStore::fnv1a64("foobar"));

    const std::vector<std::pair<std::uint64_t, std::string>> digits = {
        {0, "0"},
        {35, "z"},
        {36, "10"},
        {0xcbf29ce484222325ULL, "33niihzj4ux45"},
        {~0ULL, "3w5e11264sgsf"}};
    for (const auto& [value, text] : digits)
        EXPECT_EQ(ThumbnailStore::base36(value), text) << value;
}

TEST(ThumbnailVersionTag, HashesShaderSourcesInNameOrder) {
    QTemporaryDir dir;
    const QString shaders = dir.filePath("shaders");
    writeFile(shaders + "/b.glsl", "BB");
    writeFile(shaders + "/a.glsl", "AA");
    writeFile(shaders + "/notes.txt", "not a shader");
    QDir().mkpath(shaders + "/folder.glsl");                        // cannot be read: adds nothing
    QFile::link(shaders + "/missing", shaders + "/dangling.glsl");  // likewise

    // FNV-1a of "AABB" is 0x8940798b9f31a857.
    EXPECT_EQ(ThumbnailStore::makeVersionTag("1.2", "45", shaders), "1.2-45-2351a0wjuvrrr");
    EXPECT_EQ(ThumbnailStore::makeVersionTag("", "", shaders), "0-0-2351a0wjuvrrr");
    // No shader sources at all: the bare offset basis.
    EXPECT_EQ(ThumbnailStore::makeVersionTag("1.2", "45", dir.filePath("nowhere")),
              "1.2-45-33niihzj4ux45");

    writeFile(shaders + "/a.glsl", "AX");
    EXPECT_NE(ThumbnailStore::makeVersionTag("1.2", "45", shaders), "1.2-45-2351a0wjuvrrr");
}

TEST_F(ThumbnailStoreTest, CacheFileIsNamedByIdAndTag) {
    const auto store = makeStore();
    const QString name = QFileInfo(store->cacheFilePath(SceneID::deepReef())).fileName();
    EXPECT_TRUE(QRegularExpression("^deepReef-1\\.2-45-[0-9a-z]+\\.png$").match(name).hasMatch())
        << name.toStdString();
    EXPECT_EQ(name, "deepReef-" + store->versionTag() + ".png");
    EXPECT_EQ(QFileInfo(store->cacheFilePath(SceneID::deepReef())).dir().dirName(),
              "Quillmere-thumbs");
}

// ---- sources and their order

TEST_F(ThumbnailStoreTest, PrefersBundleThenCacheThenRender) {
    const SceneInfo& cabin = SceneInfo::northernLightsCabin();
    auto store = makeStore();
    putBundle(reef(), solid(288, 162, bundleColour));  // bundle and cache: the bundle wins
    putCache(*store, reef(), solid(576, 324, cacheColour));
    putBundle(castle(), solid(576, 324, bundleColour));      // bundle only
    putCache(*store, lake(), solid(576, 324, cacheColour));  // cache only

    for (const SceneInfo* scene : {&reef(), &castle(), &lake(), &cabin})
        EXPECT_FALSE(store->image(*scene));
    drain(*store);

    const std::vector<std::pair<const SceneInfo*, QColor>> expected = {{&reef(), bundleColour},
                                                                       {&castle(), bundleColour},
                                                                       {&lake(), cacheColour},
                                                                       {&cabin, renderColour}};
    for (const auto& [scene, colour] : expected) {
        const auto picture = store->image(*scene);
        expectShownSize(picture);
        ASSERT_TRUE(picture);
        EXPECT_EQ(centre(*picture), colour) << scene->id.rawValue;
    }
    // Only the scene with neither picture was rendered, at the render size and its own hour ...
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, cabin.id);
    EXPECT_EQ(calls[0].pixels, QSize(576, 324));
    EXPECT_EQ(calls[0].hour, cabin.thumbnailHour);
    // ... and only its picture was added to the cache: a ready-made picture is never written there.
    EXPECT_FALSE(QFile::exists(store->cacheFilePath(castle().id)));
    EXPECT_TRUE(QFile::exists(store->cacheFilePath(cabin.id)));
    EXPECT_EQ(cacheFiles().size(), 3u);
}

TEST_F(ThumbnailStoreTest, PreloadTakesBundlePicturesOnly) {
    auto store = makeStore();
    putBundle(reef(), solid(576, 324, bundleColour));
    std::vector<QString> arrived;
    QObject::connect(store.get(), &ThumbnailStore::imageArrived,
                     [&](const QString& id) { arrived.push_back(id); });

    store->preload({reef(), lake()});
    EXPECT_EQ(arrived, std::vector<QString>{"deepReef"});
    EXPECT_TRUE(store->hasImage(reef().id));
    EXPECT_FALSE(store->hasImage(lake().id));
    EXPECT_FALSE(store->working());
    QTest::qWait(3 * int(interval.count()));
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(cacheFiles().isEmpty());
    expectShownSize(store->image(reef()));
}

TEST_F(ThumbnailStoreTest, EverySourceHasTheSameLogicalSize) {
    // A ready-made picture of another proportion is stretched, not left at its own shape.
    putBundle(reef(), solid(300, 200, bundleColour));
    putBundle(castle(), solid(1152, 648, bundleColour));
    auto store = makeStore();
    putCache(*store, lake(), solid(576, 324, cacheColour));
    store->preload({reef(), castle()});
    store->request(lake());
    drain(*store);
    for (const SceneInfo* scene : {&reef(), &castle(), &lake()})
        expectShownSize(store->image(*scene));
}

// ---- the cache

TEST_F(ThumbnailStoreTest, RenderIsCachedAndReadBackByTheNextRun) {
    {
        auto first = makeStore();
        first->request(reef());
        drain(*first);
        ASSERT_EQ(calls.size(), 1u);
        QImage written(first->cacheFilePath(reef().id));
        ASSERT_FALSE(written.isNull());
        EXPECT_EQ(written.size(), QSize(576, 324));
        EXPECT_EQ(centre(written), renderColour);
    }
    // The same version: the cached file is used and nothing renders.
    {
        auto again = makeStore();
        again->request(reef());
        drain(*again);
        EXPECT_EQ(calls.size(), 1u);
        expectShownSize(again->image(reef()));
    }
    // A new build renders afresh under a new name and leaves the old file in place.
    {
        auto next = makeStore("46");
        next->request(reef());
        drain(*next);
        EXPECT_EQ(calls.size(), 2u);
        EXPECT_EQ(cacheFiles().size(), 2u);
        EXPECT_TRUE(QFile::exists(next->cacheFilePath(reef().id)));
    }
}

TEST_F(ThumbnailStoreTest, DamagedReadyMadeAndCacheFilesAreRenderedAgainAndReplaced) {
    auto store = makeStore();
    const QByteArray damaged = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'x');
    writeFile(store->bundleFilePath(reef().id), damaged);
    writeFile(store->cacheFilePath(reef().id), damaged);
    store->request(reef());
    drain(*store);
    EXPECT_EQ(calls.size(), 1u);
    ASSERT_TRUE(store->image(reef()));
    EXPECT_EQ(centre(QImage(store->cacheFilePath(reef().id))), renderColour);
    EXPECT_EQ(cacheFiles().size(), 1u);  // no temporary file left behind
}

TEST_F(ThumbnailStoreTest, UnwritableCacheStillGivesThePicture) {
    writeFile(cache(), "a file where the folder should be");
    auto store = makeStore();
    store->request(reef());
    drain(*store);
    expectShownSize(store->image(reef()));
}

// ---- the queue

TEST_F(ThumbnailStoreTest, QueuesEachSceneOnceAndStepsOneAtATime) {
    interval = 100ms;
    auto store = makeStore();
    QElapsedTimer clock;
    std::vector<std::pair<QString, qint64>> arrived;
    QObject::connect(store.get(), &ThumbnailStore::imageArrived, [&](const QString& id) {
        arrived.push_back({id, clock.elapsed()});
    });
    clock.start();
    store->request(reef());
    store->request(lake());
    store->request(reef());
    EXPECT_FALSE(store->image(castle()));
    EXPECT_EQ(store->queued(), 3u);
    EXPECT_TRUE(store->working());
    drain(*store);

    ASSERT_EQ(arrived.size(), 3u);
    const std::vector<QString> order = {"deepReef", "alpineLake", "fairytaleCastle"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(arrived[i].first, order[i]);
        EXPECT_GE(arrived[i].second, qint64(i + 1) * 100 - 5) << i;  // a step every interval
    }
    EXPECT_EQ(calls.size(), 3u);
    // A scene that has its picture is not queued again.
    store->request(reef());
    EXPECT_EQ(store->queued(), 0u);
    EXPECT_FALSE(store->working());
}

// The menu asks for every scene before the ready-made pictures are taken: the queued requests
// those answered are dropped, not read and announced a second time.
TEST_F(ThumbnailStoreTest, RequestsAnsweredByThePreloadAreDropped) {
    interval = 100ms;
    auto store = makeStore();
    putBundle(reef(), solid(576, 324, bundleColour));
    std::vector<QString> arrived;
    QObject::connect(store.get(), &ThumbnailStore::imageArrived,
                     [&](const QString& id) { arrived.push_back(id); });
    store->request(reef());
    store->request(lake());
    store->preload({reef(), lake()});
    drain(*store);
    EXPECT_EQ(arrived, (std::vector<QString>{"deepReef", "alpineLake"}));
    EXPECT_EQ(calls.size(), 1u);  // only the lake, which has no ready-made picture, was rendered
}

TEST_F(ThumbnailStoreTest, FailedRenderGivesNothingUntilRequestedAgain) {
    const std::vector<std::optional<QImage>> failures = {std::nullopt, QImage()};
    for (const auto& failure : failures) {
        calls.clear();
        renderResult = failure;
        auto store = makeStore();
        EXPECT_FALSE(store->image(reef()));
        drain(*store);
        QTest::qWait(3 * int(interval.count()));
        EXPECT_EQ(calls.size(), 1u);  // not queued again by itself
        EXPECT_FALSE(store->hasImage(reef().id));
        EXPECT_TRUE(cacheFiles().isEmpty());

        // Asked again, it is tried again, and a render that now works is kept.
        renderResult = solid(576, 324, renderColour);
        EXPECT_FALSE(store->image(reef()));
        drain(*store);
        EXPECT_EQ(calls.size(), 2u);
        expectShownSize(store->image(reef()));
        QDir(cache() + "/Quillmere-thumbs").removeRecursively();
    }
}

TEST_F(ThumbnailStoreTest, WithoutRendererScenesGetNoPicture) {
    ThumbnailStore store({resources(), cache(), "1.2", "45", interval});
    store.request(reef());
    drain(store);
    EXPECT_FALSE(store.hasImage(reef().id));
    EXPECT_TRUE(cacheFiles().isEmpty());
}

TEST_F(ThumbnailStoreTest, DestroyedStoreTakesNoFurtherSteps) {
    auto store = makeStore();
    store->request(reef());
    store.reset();
    QTest::qWait(3 * int(interval.count()));
    EXPECT_TRUE(calls.empty());
}

// ---- the menu picture

TEST_F(ThumbnailStoreTest, SmallImageIsRoundedAndStretched) {
    // Left half red, right half blue: a picture drawn unscaled or tiled would show only red.
    QImage halves = solid(576, 324, QColor(255, 0, 0));
    for (int y = 0; y < 324; ++y)
        for (int x = 288; x < 576; ++x) halves.setPixelColor(x, y, QColor(0, 0, 255));
    renderResult = halves;
    auto store = makeStore();

    EXPECT_FALSE(store->smallImage(reef()));  // queues the full thumbnail
    EXPECT_TRUE(store->working());
    drain(*store);

    const auto small = store->smallImage(reef());
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(128, 72));
    EXPECT_EQ(small->deviceIndependentSize(), QSizeF(64, 36));
    EXPECT_TRUE(small->hasAlphaChannel());
    // Corners cut away with radius 8, edges between them kept.
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(127, 0), QPoint(0, 71), QPoint(127, 71), QPoint(1, 1)})
        EXPECT_EQ(small->pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
    for (const QPoint edge :
         {QPoint(64, 0), QPoint(0, 36), QPoint(127, 36), QPoint(64, 71), QPoint(8, 8)})
        EXPECT_EQ(small->pixelColor(edge).alpha(), 255) << edge.x() << "," << edge.y();
    // Smooth edge: the curve passes through partly covered pixels.
    bool partial = false;
    for (int x = 0; x < 8; ++x)
        partial |= small->pixelColor(x, 1).alpha() > 0 && small->pixelColor(x, 1).alpha() < 255;
    EXPECT_TRUE(partial);
    EXPECT_EQ(small->pixelColor(20, 36), QColor(255, 0, 0));
    EXPECT_EQ(small->pixelColor(108, 36), QColor(0, 0, 255));

    // Made once: the same picture on every later call.
    EXPECT_EQ(store->smallImage(reef())->cacheKey(), small->cacheKey());
}

// ---- pictures read back from the GPU

TEST(ThumbnailImageFromBgra, KeepsColoursAndRefusesShortBuffers) {
    BgraImage picture{2, 1, {10, 20, 30, 0, 40, 50, 60, 255}};
    const QImage copy = ThumbnailStore::imageFromBgra(picture);
    ASSERT_EQ(copy.size(), QSize(2, 1));
    EXPECT_EQ(copy.pixelColor(0, 0), QColor(30, 20, 10));
    EXPECT_EQ(copy.pixelColor(1, 0), QColor(60, 50, 40));
    picture.bytes.clear();  // the copy owns its pixels
    EXPECT_EQ(copy.pixelColor(1, 0), QColor(60, 50, 40));

    EXPECT_TRUE(
        ThumbnailStore::imageFromBgra(BgraImage{2, 2, std::vector<std::uint8_t>(8, 0)}).isNull());
    EXPECT_TRUE(ThumbnailStore::imageFromBgra(BgraImage{}).isNull());
}

}  // namespace
}  // namespace quill
