#pragma once
// AssetDelivery: the stand-in for downloadable, addressable content. A catalogue
// (content/delivery/catalogue.json) names every delivered asset by address and by a runtime
// key (guid), groups them into bundles and tags them with labels ("preload"). Downloading a
// key's or label's bundles copies them from the content source into a cache in the data
// folder, with progress; loads read cached bundles (downloading first when needed) and keep
// each loaded asset while any load operation holds it (reference counting).
//
// Nothing runs on its own thread: an operation moves on whenever it is read, by the engine
// clock (engine::Clock), so tests on a fixed or simulated clock see exact progress. Tests can
// add latency, limit bandwidth, make requests fail or stall, and go offline (Reachability).
// A stalled request fails after the request time-out (30 s by default) instead of hanging.
// Main thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

class Template;

enum class DeliveryStatus { None = 0, Succeeded = 1, Failed = 2 };

struct DownloadProgress {
  std::int64_t totalBytes = 0;
  std::int64_t downloadedBytes = 0;
  float percent = 0.0f;  // 0..1; 1 once done
  bool isDone = false;
};

// One loaded asset: its catalogue entry and payload. Type "template" assets also give an
// object template to instantiate; "text" ones a text; other types ("sprite") only their data.
struct DeliveredAsset {
  std::string address;
  std::string guid;
  std::string type;
  nlohmann::ordered_json data;
  std::shared_ptr<Template> objectTemplate;  // for type "template"
  std::string text() const;                  // for type "text" (the data as a string)
};

namespace detail {
struct DeliveryOpState;
}

// A handle to one delivery operation. Copies share the operation; Release ends it for all.
class DeliveryOperation {
 public:
  enum class Kind { Initialize, CheckCatalogues, UpdateCatalogues, DownloadSize, Download, ClearCache, Load };

  DeliveryOperation() = default;
  explicit DeliveryOperation(std::shared_ptr<detail::DeliveryOpState> s) : state_(std::move(s)) {}

  // Refers to an operation that has not been released.
  bool IsValid() const;
  bool IsDone() const;
  DeliveryStatus Status() const;
  float PercentComplete() const;
  DownloadProgress GetDownloadStatus() const;
  Kind kind() const;
  // Why it failed ("" while running or after success).
  std::string error() const;

  // Results, once succeeded.
  std::vector<std::string> catalogueIds() const;  // CheckForCatalogUpdates / UpdateCatalogs
  std::int64_t downloadSize() const;              // GetDownloadSize: bytes still to fetch
  std::shared_ptr<const DeliveredAsset> asset() const;  // LoadAsset

  // Ends the operation; a load gives back its reference to the asset (the last one unloads it).
  void Release();

  bool operator==(const DeliveryOperation& o) const { return state_ == o.state_; }
  explicit operator bool() const { return IsValid(); }

 private:
  std::shared_ptr<detail::DeliveryOpState> state_;
};

// AssetReference: a designer-set reference to one delivered asset by its runtime key (guid),
// loaded on demand. Copies share one reference object (its load and its identity), as pools
// key copies by the very reference; a fresh reference is made when a field is read from a file.
class AssetReference {
 public:
  AssetReference() = default;
  explicit AssetReference(std::string runtimeKey);

  const std::string& RuntimeKey() const;
  bool RuntimeKeyIsValid() const { return !RuntimeKey().empty(); }
  // The current load, or an invalid handle before LoadAssetAsync and after ReleaseAsset.
  DeliveryOperation OperationHandle() const;
  // Holds a load that has not been released (running, done or failed).
  bool IsValid() const { return OperationHandle().IsValid(); }
  bool IsDone() const { return OperationHandle().IsDone(); }
  // Starts the load; when one is held already, it is returned as it is (logged).
  DeliveryOperation LoadAssetAsync() const;
  // The loaded asset, or none while loading, after a failure or once released.
  std::shared_ptr<const DeliveredAsset> Asset() const;
  void ReleaseAsset() const;

  // The same reference object (not merely the same key).
  bool operator==(const AssetReference& o) const { return state_ == o.state_; }
  bool operator<(const AssetReference& o) const { return state_ < o.state_; }

 private:
  struct State {
    std::string key;
    DeliveryOperation handle;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class AssetDelivery {
 public:
  // ---- set-up ----
  // Reads the catalogue: the updated copy in the cache folder when there is one, else the
  // content source's. Fails (logged) on a missing or malformed catalogue.
  static DeliveryOperation Initialize();
  static bool initialized();

  // ---- catalogues ----
  // Ids of the catalogues whose content-source version differs from the loaded one (needs the
  // network).
  static DeliveryOperation CheckForCatalogUpdates();
  // Takes the content source's catalogue for these ids and stores it in the cache folder; with
  // autoCleanBundleCache, cached bundles the new catalogue no longer names are deleted.
  static DeliveryOperation UpdateCatalogs(std::vector<std::string> ids, bool autoCleanBundleCache = true);
  static std::string catalogueId();
  static std::string catalogueVersion();

  // ---- keys, labels, downloads ----
  // A key is an address, a runtime key (guid) or a label.
  static bool Exists(std::string_view key);
  static std::vector<std::string> AddressesOf(std::string_view key);
  // Bytes of the key's bundles that are not cached yet (0 for an unknown key).
  static DeliveryOperation GetDownloadSize(std::string_view key);
  static DeliveryOperation DownloadDependencies(std::string_view key);
  // Deletes the key's cached bundles (every cached bundle for an empty key).
  static DeliveryOperation ClearDependencyCache(std::string_view key);
  static bool IsCached(std::string_view key);

  // ---- loads ----
  // One asset by address or guid; downloads its bundle first when it is not cached.
  static DeliveryOperation LoadAsset(std::string_view key);
  static bool IsLoaded(std::string_view key);
  // Live load references of a loaded asset (0 when not loaded).
  static int ReferenceCount(std::string_view key);
  // How many times the asset was read into memory (each time it was loaded while not loaded).
  static int ReadCount(std::string_view key);
  static int loadedAssetCount();

  // ---- where ----
  // Default: delivery/ under the content root.
  static void SetContentSource(const std::filesystem::path& folder);
  static std::filesystem::path ContentSource();
  // DataFolder/delivery: cache/ holds bundles, catalogue.json an updated catalogue.
  static std::filesystem::path CacheFolder();

  // ---- faults and pacing (tests) ----
  static void SetLatencyMillis(std::int64_t ms);
  // Bytes per second of downloads; 0 = instant.
  static void SetBandwidth(std::int64_t bytesPerSecond);
  // The next `count` network requests fail when they would have finished.
  static void InjectFailures(int count);
  // The next `count` network requests never make progress (they end with the time-out).
  static void InjectStalls(int count);
  static void SetRequestTimeoutMillis(std::int64_t ms);
  // Network requests started since the last Reset (downloads, catalogue checks and updates).
  static int requestCount();
  static std::int64_t requestTimeoutMillis();
  // Forgets the catalogue, loaded assets, operations and faults (the cache files stay).
  static void Reset();
};

// An AssetReference field is written as its runtime key.
template <class T, class Enable>
struct FieldCodec;
class FieldVisitor;
template <>
struct FieldCodec<AssetReference, void> {
  static bool Read(FieldVisitor& v, const nlohmann::ordered_json& j, AssetReference& out);
  static nlohmann::ordered_json Write(FieldVisitor& v, const AssetReference& value);
};

}  // namespace engine
