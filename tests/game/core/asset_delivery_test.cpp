// The engine's asset-delivery stand-in: catalogue, download with progress, cache, loads with
// reference counts, and injected latency, failures, stalls and offline periods, all on a fixed
// engine clock.
#include "engine/platform/asset_delivery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/template.h"
#include "engine/time/runtime.h"
#include "game_core_test_support.h"

namespace {

namespace fs = std::filesystem;
using engine::AssetDelivery;
using engine::DeliveryOperation;
using engine::DeliveryStatus;

// Offline periods are given as absolute clock values in milliseconds, so tests build them as an
// offset from this start, such as kStart + 500 for half a second in.
constexpr std::int64_t kStart = 1'700'000'000'000;

// Truncation replaces the whole file, and the stream closes on return, so a read straight
// afterwards sees the complete new text. The parent folder must already exist.
void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

// Changes the first match only, so the search text must be specific enough to hit the intended
// place. A missing match is a fatal test failure, which stops a changed fixture from silently
// turning the edit into nothing. The assertion leaves this helper only; the calling test runs on.
void ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// Binary mode keeps the bytes as stored, so two files can be compared exactly. A file that cannot
// be opened reads as an empty string.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test its own writable copy of the delivery fixture, a fixed clock and freshly reset
// delivery state. AssetDelivery is driven through static calls, so its settings would otherwise
// carry over from one test to the next.
class Delivery : public ::testing::Test {
 protected:
  Delivery() {
    data_ = gamecoretest::FreshDataFolder();
    source_ = data_ / "source";
    // Tests rewrite catalogue.json, so they work on a copy and leave the project's fixture
    // untouched.
    fs::copy(gamecoretest::ProjectRoot() / "tests/fixtures/game_core/delivery", source_, fs::copy_options::recursive);
    AssetDelivery::Reset();
    AssetDelivery::SetContentSource(source_);
    engine::Clock::SetFixed(kStart);
  }
  ~Delivery() override {
    AssetDelivery::Reset();
    AssetDelivery::SetContentSource({});
  }
  // Kept out of the constructor so that a test can look at the state before initialisation or
  // replace the catalogue first. A failed assertion returns from Init only, with the failure
  // recorded.
  void Init() {
    DeliveryOperation op = AssetDelivery::Initialize();
    ASSERT_EQ(op.Status(), DeliveryStatus::Succeeded) << op.error();
  }
  static void AdvanceMs(std::int64_t ms) { engine::Clock::Advance(ms); }
  // Measured from the copied source file, so the expected sizes follow the fixture when its
  // bundles are edited.
  std::int64_t BundleSize(const char* name) { return static_cast<std::int64_t>(fs::file_size(source_ / "bundles" / name)); }

  // Declared first, so it is built before the constructor body runs and destroyed last, after the
  // destructor has reset the delivery state.
  gamecoretest::DeviceReset reset_;
  fs::path data_;
  fs::path source_;
};

TEST_F(Delivery, CatalogueNamesAddressesGuidsAndLabels) {
  EXPECT_FALSE(AssetDelivery::initialized());
  Init();
  EXPECT_TRUE(AssetDelivery::initialized());
  EXPECT_EQ(AssetDelivery::catalogueId(), "main");
  EXPECT_EQ(AssetDelivery::catalogueVersion(), "1");
  // The vectors are compared element by element, so the order of addresses under a label is part
  // of what is checked.
  EXPECT_EQ(AssetDelivery::AddressesOf("preload"),
            (std::vector<std::string>{"Effect/Spark", "Text/Hello", "Mail/Picture"}));
  // A guid is accepted as a key just like a label and resolves to the asset's address.
  EXPECT_EQ(AssetDelivery::AddressesOf("guid-big"), (std::vector<std::string>{"Toy/Big"}));
  EXPECT_TRUE(AssetDelivery::Exists("Toy/Big"));
  EXPECT_FALSE(AssetDelivery::Exists("Toy/None"));
}

TEST_F(Delivery, DownloadReportsProgressThenCaches) {
  Init();
  AssetDelivery::SetLatencyMillis(100);
  AssetDelivery::SetBandwidth(1000);  // bytes per second
  const std::int64_t size = BundleSize("common.json");
  // Succeeds without the clock moving although a latency of 100 ms is set, so a size query must
  // not wait on it.
  DeliveryOperation sizeOp = AssetDelivery::GetDownloadSize("preload");
  ASSERT_EQ(sizeOp.Status(), DeliveryStatus::Succeeded);
  // The label covers three addresses, yet the expected total is the size of one file: a bundle
  // shared by several assets counts once.
  EXPECT_EQ(sizeOp.downloadSize(), size);

  DeliveryOperation op = AssetDelivery::DownloadDependencies("preload");
  EXPECT_FALSE(op.IsDone());
  EXPECT_EQ(op.GetDownloadStatus().totalBytes, size);
  EXPECT_EQ(op.PercentComplete(), 0.0f);
  // At 1000 bytes per second, the 100 ms left after the latency carry exactly 100 bytes. The
  // bundle must be larger than that for the next check to hold.
  AdvanceMs(100 + 100);  // latency, then a tenth of a second of transfer
  EXPECT_FALSE(op.IsDone());
  EXPECT_EQ(op.GetDownloadStatus().downloadedBytes, 100);
  EXPECT_NEAR(op.PercentComplete(), 100.0 / static_cast<double>(size), 1e-6);
  EXPECT_FALSE(AssetDelivery::IsCached("preload"));
  // The rate is one byte per millisecond, so advancing by the full size more than covers the size
  // - 100 bytes still to come.
  AdvanceMs(size);  // the rest
  EXPECT_EQ(op.Status(), DeliveryStatus::Succeeded);
  EXPECT_EQ(op.PercentComplete(), 1.0f);
  EXPECT_TRUE(AssetDelivery::IsCached("preload"));
  EXPECT_FALSE(AssetDelivery::IsCached("toy"));
  EXPECT_EQ(ReadText(AssetDelivery::CacheFolder() / "cache/common@1.json"), ReadText(source_ / "bundles/common.json"));

  EXPECT_EQ(AssetDelivery::GetDownloadSize("preload").downloadSize(), 0);
  // The latency is still set and the clock stands still, so being done at once shows that a cached
  // bundle makes no request.
  EXPECT_TRUE(AssetDelivery::DownloadDependencies("preload").IsDone());  // nothing left to fetch
  op.Release();
  EXPECT_FALSE(op.IsValid());
  EXPECT_EQ(op.Status(), DeliveryStatus::Succeeded);  // still readable after release
}

TEST_F(Delivery, InjectedFailuresOfflineAndUnknownKeysFail) {
  Init();
  AssetDelivery::InjectFailures(1);
  DeliveryOperation failed = AssetDelivery::DownloadDependencies("preload");
  EXPECT_EQ(failed.Status(), DeliveryStatus::Failed);
  EXPECT_FALSE(AssetDelivery::IsCached("preload"));
  EXPECT_EQ(AssetDelivery::DownloadDependencies("preload").Status(), DeliveryStatus::Succeeded);  // one only

  engine::Reachability::Set(engine::NetworkReachability::NotReachable);
  // Uses another label because the retry above has already cached "preload", which would need no
  // network.
  DeliveryOperation offline = AssetDelivery::DownloadDependencies("toy");
  EXPECT_EQ(offline.Status(), DeliveryStatus::Failed);
  EXPECT_NE(offline.error().find("not reachable"), std::string::npos);
  engine::Reachability::Reset();

  // Going offline in the middle of a download fails it.
  AssetDelivery::SetBandwidth(100);
  // The clock has not moved yet, so the period starts 500 ms from now. The first advance stops at
  // 300 ms, before it; the second reaches 600 ms, inside it. At 100 bytes per second only 50 bytes
  // arrive by the cut, so the bundle must be larger than that.
  engine::Reachability::AddOfflinePeriod(kStart + 500, kStart + 800);
  DeliveryOperation cut = AssetDelivery::DownloadDependencies("toy");
  AdvanceMs(300);
  EXPECT_FALSE(cut.IsDone());
  AdvanceMs(300);
  EXPECT_EQ(cut.Status(), DeliveryStatus::Failed);
  EXPECT_FALSE(AssetDelivery::IsCached("toy"));

  EXPECT_EQ(AssetDelivery::DownloadDependencies("nothing").Status(), DeliveryStatus::Failed);
  EXPECT_EQ(AssetDelivery::GetDownloadSize("nothing").Status(), DeliveryStatus::Failed);
  EXPECT_EQ(AssetDelivery::LoadAsset("nothing").Status(), DeliveryStatus::Failed);
}

TEST_F(Delivery, StalledRequestEndsWithTheTimeOut) {
  Init();
  AssetDelivery::SetRequestTimeoutMillis(5000);
  AssetDelivery::InjectStalls(1);
  DeliveryOperation op = AssetDelivery::DownloadDependencies("preload");
  // Checks the exact boundary: still pending at 4999 ms, failed at 5000 ms.
  AdvanceMs(4999);
  EXPECT_FALSE(op.IsDone());
  EXPECT_EQ(op.GetDownloadStatus().downloadedBytes, 0);
  AdvanceMs(1);
  EXPECT_EQ(op.Status(), DeliveryStatus::Failed);
  EXPECT_NE(op.error().find("timed out"), std::string::npos);

  AssetDelivery::SetLatencyMillis(6000);  // a server that never answers in time
  // The single injected stall is used up, so this request fails through latency alone. It starts
  // with the clock already 5000 ms on, and its time-out counts from its own start.
  DeliveryOperation slow = AssetDelivery::DownloadDependencies("preload");
  AdvanceMs(5000);
  EXPECT_EQ(slow.Status(), DeliveryStatus::Failed);
}

TEST_F(Delivery, CacheClearingByKeyAndWhole) {
  Init();
  ASSERT_TRUE(AssetDelivery::DownloadDependencies("preload").IsDone());
  ASSERT_TRUE(AssetDelivery::DownloadDependencies("toy").IsDone());
  EXPECT_TRUE(AssetDelivery::ClearDependencyCache("preload").IsDone());
  // The two labels live in different bundles, common and toys, so clearing one must leave the
  // other cached.
  EXPECT_FALSE(AssetDelivery::IsCached("preload"));
  EXPECT_TRUE(AssetDelivery::IsCached("toy"));
  EXPECT_TRUE(AssetDelivery::ClearDependencyCache("").IsDone());
  EXPECT_FALSE(AssetDelivery::IsCached("toy"));
}

TEST_F(Delivery, CatalogueUpdatesAreFoundStoredAndCleanTheCache) {
  Init();
  ASSERT_TRUE(AssetDelivery::DownloadDependencies("toy").IsDone());
  DeliveryOperation none = AssetDelivery::CheckForCatalogUpdates();
  ASSERT_EQ(none.Status(), DeliveryStatus::Succeeded);
  EXPECT_TRUE(none.catalogueIds().empty());

  std::string text = ReadText(source_ / "catalogue.json");
  ReplaceOnce(text, "\"version\": \"1\"", "\"version\": \"2\"");
  // Including the file name in the search limits the change to the toys bundle. Its version is a
  // bare number, while the catalogue's own version is quoted text.
  ReplaceOnce(text, "toys.json\", \"version\": 1", "toys.json\", \"version\": 2");
  WriteText(source_ / "catalogue.json", text);

  DeliveryOperation check = AssetDelivery::CheckForCatalogUpdates();
  ASSERT_EQ(check.Status(), DeliveryStatus::Succeeded);
  EXPECT_EQ(check.catalogueIds(), (std::vector<std::string>{"main"}));
  DeliveryOperation update = AssetDelivery::UpdateCatalogs(check.catalogueIds());
  ASSERT_EQ(update.Status(), DeliveryStatus::Succeeded) << update.error();
  EXPECT_EQ(AssetDelivery::catalogueVersion(), "2");
  EXPECT_FALSE(fs::exists(AssetDelivery::CacheFolder() / "cache/toys@1.json"));  // no longer named
  // The cached file name carries the bundle version, so a download of version 1 does not count
  // once the catalogue names version 2.
  EXPECT_FALSE(AssetDelivery::IsCached("toy"));

  AssetDelivery::Reset();  // a new run reads the stored catalogue
  AssetDelivery::SetContentSource(source_);
  Init();
  EXPECT_EQ(AssetDelivery::catalogueVersion(), "2");
}

TEST_F(Delivery, MalformedCataloguesAreRejectedWithWhere) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Each row pairs a broken catalogue with a part of the expected error. Indexes in the messages
  // count from zero: in the last row the second asset repeats address "a" under a new guid and is
  // reported as assets[1].
  for (const Case& c : {
           Case{"not json", "not a JSON object"},
           Case{R"({"id": "main"})", "needs a text \"id\" and a \"version\""},
           Case{R"({"id": "m", "version": "1", "bundles": [{"name": "b", "file": "../../etc/passwd"}]})",
                "bundles[0]: name or file is not a plain relative path"},
           Case{R"({"id": "m", "version": "1", "bundles": [{"name": "b/c", "file": "x.json"}]})",
                "bundles[0]: name or file"},
           Case{R"({"id": "m", "version": "1", "assets": [{"address": "a", "guid": "g", "type": "t", "bundle": "none"}]})",
                "assets[0]: unknown bundle \"none\""},
           Case{R"({"id": "m", "version": "1", "bundles": [{"name": "b", "file": "b.json"}],
                    "assets": [{"address": "a", "guid": "g", "type": "t", "bundle": "b"},
                               {"address": "a", "guid": "h", "type": "t", "bundle": "b"}]})",
                "assets[1]: address or guid already used"},
       }) {
    WriteText(source_ / "catalogue.json", c.text);
    engine::LogCapture log;
    DeliveryOperation op = AssetDelivery::Initialize();
    // Non-fatal checks let the remaining rows run after one fails, and the streamed text tells
    // which row it was.
    EXPECT_EQ(op.Status(), DeliveryStatus::Failed) << c.text;
    EXPECT_NE(op.error().find(c.error), std::string::npos) << op.error();
    EXPECT_NE(op.error().find("catalogue.json"), std::string::npos) << op.error();
  }
  EXPECT_FALSE(AssetDelivery::initialized());
}

// The added member is built after the base fixture has fixed the clock and set the source, and is
// destroyed before the base destructor resets the delivery.
class DeliveryLoads : public Delivery {
 protected:
  engine::Runtime rt;
};

TEST_F(DeliveryLoads, LoadsAreSharedAndReleasedWithTheLastReference) {
  Init();
  DeliveryOperation a = AssetDelivery::LoadAsset("Effect/Spark");
  ASSERT_EQ(a.Status(), DeliveryStatus::Succeeded) << a.error();
  ASSERT_TRUE(a.asset());
  ASSERT_TRUE(a.asset()->objectTemplate);
  EXPECT_EQ(a.asset()->objectTemplate->root()->name(), "Spark");
  // Loads the same asset by guid instead of address. Both keys must lead to one shared asset: two
  // references, but a single read.
  DeliveryOperation b = AssetDelivery::LoadAsset("guid-spark");
  ASSERT_EQ(b.Status(), DeliveryStatus::Succeeded);
  EXPECT_EQ(a.asset(), b.asset());
  EXPECT_EQ(AssetDelivery::ReferenceCount("Effect/Spark"), 2);
  EXPECT_EQ(AssetDelivery::ReadCount("Effect/Spark"), 1);

  engine::SceneObject* copy = engine::Instantiate(*a.asset()->objectTemplate);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->transform()->localScale(), engine::Vector3(2, 2, 2));

  // The count goes from 2 to 1 here and stays at 1 on the repeated call, so one holder cannot use
  // up another's reference. Only b's release brings it to 0 and unloads the asset.
  a.Release();
  a.Release();  // a second release of the same operation changes nothing
  EXPECT_TRUE(AssetDelivery::IsLoaded("Effect/Spark"));
  b.Release();
  EXPECT_FALSE(AssetDelivery::IsLoaded("Effect/Spark"));
  EXPECT_EQ(AssetDelivery::loadedAssetCount(), 0);
  EXPECT_TRUE(copy->activeInHierarchy());  // copies outlive their asset
  EXPECT_EQ(AssetDelivery::LoadAsset("Effect/Spark").Status(), DeliveryStatus::Succeeded);
  // The read count is a running total that survives unloading: one read for the shared load and
  // one for this reload.
  EXPECT_EQ(AssetDelivery::ReadCount("Effect/Spark"), 2);
}

TEST_F(DeliveryLoads, TextAndOtherAssets) {
  Init();
  DeliveryOperation text = AssetDelivery::LoadAsset("Text/Hello");
  ASSERT_EQ(text.Status(), DeliveryStatus::Succeeded);
  EXPECT_EQ(text.asset()->text(), "hello from the delivery");
  EXPECT_FALSE(text.asset()->objectTemplate);
  DeliveryOperation picture = AssetDelivery::LoadAsset("Mail/Picture");
  ASSERT_EQ(picture.Status(), DeliveryStatus::Succeeded);
  EXPECT_EQ(picture.asset()->data["width"], 64);
}

TEST_F(DeliveryLoads, LoadFetchesAMissingBundleOverTheNetwork) {
  Init();
  AssetDelivery::SetBandwidth(1000);
  DeliveryOperation op = AssetDelivery::LoadAsset("Toy/Big");
  EXPECT_FALSE(op.IsDone());
  // With no latency set, 1000 bytes per second moves one byte per millisecond, so this is exactly
  // the time the whole bundle takes.
  AdvanceMs(BundleSize("toys.json"));
  ASSERT_EQ(op.Status(), DeliveryStatus::Succeeded) << op.error();
  EXPECT_TRUE(AssetDelivery::IsCached("Toy/Big"));
  // Dropping the only reference and then clearing the cache forces the next load back to the
  // network, where the injected failure can reach it.
  op.Release();

  AssetDelivery::SetBandwidth(0);
  AssetDelivery::ClearDependencyCache("toy").IsDone();
  AssetDelivery::InjectFailures(1);
  EXPECT_EQ(AssetDelivery::LoadAsset("Toy/Big").Status(), DeliveryStatus::Failed);
  EXPECT_FALSE(AssetDelivery::IsLoaded("Toy/Big"));
}

TEST_F(DeliveryLoads, DamagedCacheFileIsSetAsideAndFetchedAgain) {
  Init();
  ASSERT_TRUE(AssetDelivery::DownloadDependencies("toy").IsDone());
  const fs::path cached = AssetDelivery::CacheFolder() / "cache/toys@1.json";
  WriteText(cached, "{\"assets\": [half a file");
  engine::LogCapture log;
  // The load that meets the damaged file fails and moves it aside; it does not fetch again by
  // itself. The next load finds no cached file and downloads the bundle anew.
  EXPECT_EQ(AssetDelivery::LoadAsset("Toy/Big").Status(), DeliveryStatus::Failed);
  EXPECT_FALSE(fs::exists(cached));
  bool setAside = false;
  for (const auto& e : fs::directory_iterator(cached.parent_path()))
    setAside |= e.path().filename().string().starts_with("toys@1.json.corrupt");
  EXPECT_TRUE(setAside);
  EXPECT_EQ(AssetDelivery::LoadAsset("Toy/Big").Status(), DeliveryStatus::Succeeded);
}

TEST_F(DeliveryLoads, AssetReferencesShareOneLoad) {
  Init();
  engine::AssetReference ref("guid-spark");
  engine::AssetReference sameObject = ref;
  engine::AssetReference otherObject("guid-spark");
  // Equality goes by shared identity, not by guid: a copy equals its original, while a reference
  // built separately from the same guid does not.
  EXPECT_TRUE(ref == sameObject);
  EXPECT_FALSE(ref == otherObject);
  EXPECT_FALSE(ref.IsValid());
  engine::DeliveryOperation op = ref.LoadAssetAsync();
  // The load was started through ref, and its copy sees it because both share one state.
  EXPECT_TRUE(sameObject.IsValid());
  ASSERT_TRUE(ref.Asset());
  {
    engine::LogCapture log;
    EXPECT_EQ(ref.LoadAssetAsync(), op);  // a second load returns the one held
    EXPECT_TRUE(log.Contains("already holds a load"));
  }
  // The repeated load handed back the held operation without adding a reference, so one release is
  // enough to unload.
  EXPECT_EQ(AssetDelivery::ReferenceCount("guid-spark"), 1);
  // Releasing through either copy ends the load for both.
  sameObject.ReleaseAsset();
  EXPECT_FALSE(ref.IsValid());
  EXPECT_EQ(ref.Asset(), nullptr);
  EXPECT_FALSE(AssetDelivery::IsLoaded("guid-spark"));
}

}  // namespace
