/*
 * Serves game assets from JSON bundles listed in a catalogue, copying the bundles from a content
 * folder into a cache folder while imitating a network's latency, bandwidth and faults. A request
 * hands back a DeliveryOperation whose real work sits in a `finish` callback. Nothing runs in the
 * background: reading the operation calls Advance, which runs `finish` once the simulated time is
 * up, so an operation nobody reads never completes. The catalogue, the loaded assets with their
 * reference counts and the fault settings share one DeliveryState. Initialize has to be read
 * through to success first, because lookups and loads need its catalogue.
 */
#include "engine/platform/asset_delivery.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <system_error>

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene_loader.h"
#include "engine/core/template.h"
#include "engine/core/world.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/clock.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/reachability.h"

namespace engine {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace detail {

// Shared state behind a DeliveryOperation. Status stays None while the request is pending, and
// Finish settles it once. The latency and bandwidth are copies taken when the request is made, so
// changing the settings later leaves a running request as it was.
struct DeliveryOpState {
  DeliveryOperation::Kind kind = DeliveryOperation::Kind::Initialize;
  DeliveryStatus status = DeliveryStatus::None;
  bool released = false;
  std::string error;

  // Network requests move on by the clock; local ones finish when first read.
  bool network = false;
  // A stalled request never gets through by itself; it ends by timing out or by losing the
  // network. A failing one runs its full time first and then reports an error.
  bool stalled = false;
  bool failing = false;
  std::int64_t startMs = 0;
  std::int64_t latencyMs = 0;
  // Bytes per second; 0 means no limit, so the transfer itself takes no time.
  std::int64_t bandwidth = 0;
  std::int64_t totalBytes = 0;

  std::vector<std::string> ids;
  // The answer of a download-size query, unlike totalBytes, which is what this operation itself
  // transfers.
  std::int64_t size = 0;
  // Resolved from the key when the load is requested, so Release finds the right entry in `loaded`
  // whichever key the caller used.
  std::string loadGuid;
  std::shared_ptr<const DeliveredAsset> asset;
  // Set by ReadAsset when it has counted this operation in `loaded`. Release gives a reference
  // back only if this is set, so pending and failed loads never lower the count.
  bool holdsReference = false;

  // Does the operation's work once its request is through; returns the error or "".
  std::function<std::string(DeliveryOpState&)> finish;
};

}  // namespace detail

namespace {

using detail::DeliveryOpState;

struct BundleEntry {
  std::string name;
  std::string file;  // relative to the content source
  int version = 1;
};

struct AssetEntry {
  std::string address;
  std::string guid;
  std::string type;
  std::string bundle;
  std::vector<std::string> labels;
};

// The parsed content list. The Find and Resolve methods return pointers into its vectors, which
// hold only until the catalogue is replaced; work that finishes later must look its entries up
// again.
struct Catalogue {
  std::string id;
  std::string version;
  std::vector<BundleEntry> bundles;
  std::vector<AssetEntry> assets;

  const BundleEntry* FindBundle(std::string_view name) const {
    for (const auto& b : bundles)
      if (b.name == name) return &b;
    return nullptr;
  }
  // Takes an address or a guid but no label. ParseCatalogue refuses an entry whose address or guid
  // matches either one of an earlier entry, so at most one asset can match.
  const AssetEntry* FindAsset(std::string_view key) const {
    for (const auto& a : assets)
      if (a.address == key || a.guid == key) return &a;
    return nullptr;
  }
  // Assets an address, guid or label names, in catalogue order.
  std::vector<const AssetEntry*> Resolve(std::string_view key) const {
    std::vector<const AssetEntry*> out;
    if (key.empty()) return out;
    for (const auto& a : assets) {
      if (a.address == key || a.guid == key ||
          std::find(a.labels.begin(), a.labels.end(), key) != a.labels.end()) {
        out.push_back(&a);
      }
    }
    return out;
  }
  // Each bundle appears once, however many of its assets match, in order of first use. Three
  // assets under one label spread over two bundles give two entries, so callers that add up sizes
  // don't count a bundle twice.
  std::vector<const BundleEntry*> BundlesOf(std::string_view key) const {
    std::vector<const BundleEntry*> out;
    for (const AssetEntry* a : Resolve(key)) {
      const BundleEntry* b = FindBundle(a->bundle);
      if (b && std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
    }
    return out;
  }
};

// One asset in memory, shared by its loads. `references` counts the finished loads not yet
// released; at zero the entry is erased.
struct LoadedAsset {
  std::shared_ptr<DeliveredAsset> asset;
  int references = 0;
};

// Everything the module remembers between calls. `loaded` is keyed by guid so that loading by
// address and by guid share one entry. `readCounts` goes up only when an asset is really read from
// its bundle, and releasing the asset leaves it alone.
struct DeliveryState {
  bool initialized = false;
  std::optional<Catalogue> catalogue;
  std::map<std::string, LoadedAsset> loaded;  // by guid
  std::map<std::string, int> readCounts;      // by guid
  std::optional<fs::path> contentSource;
  std::int64_t latencyMs = 0;
  std::int64_t bandwidth = 0;
  // Faults still to be handed out; MakeRequest uses up one for each request.
  int failures = 0;
  int stalls = 0;
  int requests = 0;
  std::int64_t timeoutMs = 30'000;
};

// Built on first use, so it doesn't depend on the initialisation order of other statics.
DeliveryState& State() {
  static DeliveryState s;
  return s;
}

// Accepts ASCII letters, digits, '_', '-' and '.', but not "." or "..". Path separators are
// refused, and so is '@', which CachePathOf relies on to divide a bundle's name from its version.
bool SafeName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  });
}

// A relative path that stays inside its folder.
bool SafeRelativePath(std::string_view path) {
  // Every component must pass SafeName, so "packs/trees.json" is accepted while
  // "packs/../trees.json" and "/trees.json" are not.
  if (path.empty() || path.front() == '/') return false;
  for (const auto& part : fs::path(path)) {
    if (!SafeName(part.string())) return false;
  }
  return true;
}

// The returned error is only the end of a sentence; the caller puts the field name in front. On an
// error `out` may already hold the texts read before the bad one.
std::string ReadStrings(const Json& node, std::vector<std::string>& out) {
  if (!node.is_array()) return "must be an array of texts";
  for (const auto& v : node) {
    if (!v.is_string()) return "must be an array of texts";
    out.push_back(v.get<std::string>());
  }
  return "";
}

// Parses and checks a catalogue; the error names the file and the entry at fault.
std::optional<Catalogue> ParseCatalogue(std::string_view text, const std::string& where, std::string& error) {
  // With exceptions turned off, malformed text gives a discarded value, which is tested next
  // instead of being caught.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = where + ": not a JSON object";
    return std::nullopt;
  }
  Catalogue c;
  if (!j.contains("id") || !j["id"].is_string() || !j.contains("version") ||
      !(j["version"].is_string() || j["version"].is_number_integer())) {
    error = where + ": needs a text \"id\" and a \"version\"";
    return std::nullopt;
  }
  c.id = j["id"].get<std::string>();
  // A whole-number version becomes text, so 7 and "7" name the same version when catalogues are
  // compared.
  c.version = j["version"].is_string() ? j["version"].get<std::string>() : std::to_string(j["version"].get<std::int64_t>());
  const Json& bundles = j.contains("bundles") ? j["bundles"] : Json::array();
  const Json& assets = j.contains("assets") ? j["assets"] : Json::array();
  if (!bundles.is_array() || !assets.is_array()) {
    error = where + ": \"bundles\" and \"assets\" must be arrays";
    return std::nullopt;
  }
  for (std::size_t i = 0; i < bundles.size(); ++i) {
    const Json& b = bundles[i];
    const std::string at = where + ": bundles[" + std::to_string(i) + "]";
    if (!b.is_object() || !b.contains("name") || !b["name"].is_string() || !b.contains("file") ||
        !b["file"].is_string()) {
      error = at + ": needs text \"name\" and \"file\"";
      return std::nullopt;
    }
    BundleEntry e{b["name"].get<std::string>(), b["file"].get<std::string>(), 1};
    if (!SafeName(e.name) || !SafeRelativePath(e.file)) {
      error = at + ": name or file is not a plain relative path";
      return std::nullopt;
    }
    if (b.contains("version")) {
      // The upper limit keeps the value within an int for the cast below.
      if (!b["version"].is_number_integer() || b["version"].get<std::int64_t>() < 0 ||
          b["version"].get<std::int64_t>() > 1'000'000'000) {
        error = at + ": \"version\" must be a non-negative integer";
        return std::nullopt;
      }
      e.version = static_cast<int>(b["version"].get<std::int64_t>());
    }
    // Names must be unique because assets refer to their bundle by name and the cache file is
    // named after it.
    if (c.FindBundle(e.name)) {
      error = at + ": bundle \"" + e.name + "\" appears twice";
      return std::nullopt;
    }
    c.bundles.push_back(std::move(e));
  }
  for (std::size_t i = 0; i < assets.size(); ++i) {
    const Json& a = assets[i];
    const std::string at = where + ": assets[" + std::to_string(i) + "]";
    if (!a.is_object()) {
      error = at + ": not an object";
      return std::nullopt;
    }
    AssetEntry e;
    for (const char* field : {"address", "guid", "type", "bundle"}) {
      if (!a.contains(field) || !a[field].is_string() || a[field].get<std::string>().empty()) {
        error = at + ": needs a non-empty text \"" + field + "\"";
        return std::nullopt;
      }
    }
    e.address = a["address"].get<std::string>();
    e.guid = a["guid"].get<std::string>();
    e.type = a["type"].get<std::string>();
    e.bundle = a["bundle"].get<std::string>();
    if (a.contains("labels")) {
      if (std::string err = ReadStrings(a["labels"], e.labels); !err.empty()) {
        error = at + ": \"labels\" " + err;
        return std::nullopt;
      }
    }
    // Bundles are parsed before assets so that this check can be made here. LoadAsset depends on
    // it: it uses the result of FindBundle without a null test.
    if (!c.FindBundle(e.bundle)) {
      error = at + ": unknown bundle \"" + e.bundle + "\"";
      return std::nullopt;
    }
    // Both values are checked against the addresses and guids of earlier entries, so one asset's
    // guid can't double as another's address.
    if (c.FindAsset(e.address) || c.FindAsset(e.guid)) {
      error = at + ": address or guid already used";
      return std::nullopt;
    }
    c.assets.push_back(std::move(e));
  }
  return c;
}

fs::path DefaultContentSource() { return Resources::contentRoot() / "delivery"; }

fs::path CachedCataloguePath() { return AssetDelivery::CacheFolder() / "catalogue.json"; }
fs::path BundleCacheFolder() { return AssetDelivery::CacheFolder() / "cache"; }
fs::path CachePathOf(const BundleEntry& b) {
  return BundleCacheFolder() / (b.name + "@" + std::to_string(b.version) + ".json");
}
fs::path SourcePathOf(const BundleEntry& b) { return AssetDelivery::ContentSource() / b.file; }

bool IsBundleCached(const BundleEntry& b) {
  std::error_code ec;
  return fs::is_regular_file(CachePathOf(b), ec);
}

// A missing or unreadable source file counts as 0 bytes. The request is still made, and
// FetchBundle reports the missing bundle when it finishes.
std::int64_t SourceSize(const BundleEntry& b) {
  std::error_code ec;
  const auto n = fs::file_size(SourcePathOf(b), ec);
  return ec ? 0 : static_cast<std::int64_t>(n);
}

// A bundle file holds {"assets": {address: payload}}.
std::string CheckBundle(std::string_view text, Json& parsed) {
  // On success `parsed` holds the whole bundle, so the caller needn't parse it again.
  parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("assets") || !parsed["assets"].is_object()) {
    return "not a bundle (needs an \"assets\" object)";
  }
  return "";
}

// Copies one bundle from the content source into the cache, whole or not at all.
std::string FetchBundle(const BundleEntry& b) {
  const FileContent src = AtomicFile::Read(SourcePathOf(b));
  if (!src.ok()) return "bundle \"" + b.name + "\" missing at the content source";
  Json parsed;
  // The text is checked before it is written, so a malformed source bundle never gets into the
  // cache, where IsBundleCached looks only for the file's presence.
  if (std::string err = CheckBundle(src.data, parsed); !err.empty()) return "bundle \"" + b.name + "\": " + err;
  std::error_code ec;
  // The error code is not examined here: if the folder can't be made, the write below fails and
  // reports it.
  fs::create_directories(BundleCacheFolder(), ec);
  if (!AtomicFile::Write(CachePathOf(b), src.data)) return "bundle \"" + b.name + "\" could not be cached";
  return "";
}

// The clock starts when the request is created, not when it is first read, so latency passes even
// while nobody polls.
std::shared_ptr<DeliveryOpState> NewOp(DeliveryOperation::Kind kind) {
  auto op = std::make_shared<DeliveryOpState>();
  op->kind = kind;
  op->startMs = Clock::NowUnixMillis();
  return op;
}

// Makes op a network request of `bytes`, taking the next injected fault.
void MakeRequest(DeliveryOpState& op, std::int64_t bytes) {
  DeliveryState& s = State();
  ++s.requests;
  op.network = true;
  op.totalBytes = bytes;
  op.latencyMs = s.latencyMs;
  op.bandwidth = s.bandwidth;
  // A request takes one fault at most, and stalls go first: with one stall and one failure
  // injected, the first request stalls, the second fails and the third goes through.
  if (s.stalls > 0) {
    --s.stalls;
    op.stalled = true;
  } else if (s.failures > 0) {
    --s.failures;
    op.failing = true;
  }
}

// Rounds up to whole milliseconds so that completion never comes before the last byte. For 10
// bytes at 3000 bytes per second, (10000 + 2999) / 3000 gives 4 ms; rounding down would give 3 ms,
// when DownloadedBytes has reached only 9.
std::int64_t TransferMillis(const DeliveryOpState& op) {
  if (op.bandwidth <= 0 || op.totalBytes <= 0) return 0;
  return (op.totalBytes * 1000 + op.bandwidth - 1) / op.bandwidth;
}

// Estimates progress from the clock, since the real copy happens in one go at the end. With 200 ms
// latency and 1000 bytes per second, 450 ms after the start leaves 250 ms of transfer, so 250
// bytes, capped at the total.
std::int64_t DownloadedBytes(const DeliveryOpState& op, std::int64_t now) {
  if (op.status == DeliveryStatus::Succeeded) return op.totalBytes;
  if (!op.network || op.stalled) return 0;
  const std::int64_t elapsed = now - op.startMs - op.latencyMs;
  if (elapsed <= 0) return 0;
  if (op.bandwidth <= 0) return op.totalBytes;
  return std::min(op.totalBytes, elapsed * op.bandwidth / 1000);
}

// The one place where a status is settled. An empty error means success; any other text means
// failure and is logged once, here.
void Finish(DeliveryOpState& op, std::string error) {
  op.error = std::move(error);
  op.status = op.error.empty() ? DeliveryStatus::Succeeded : DeliveryStatus::Failed;
  if (!op.error.empty()) Log::Warning("AssetDelivery > " + op.error);
}

// Moves an operation on as far as the clock allows. The guard makes settled and released
// operations stand still, so `finish` runs at most once, and not at all if the operation is
// released while pending.
void Advance(DeliveryOpState& op) {
  if (op.released || op.status != DeliveryStatus::None) return;
  const std::int64_t now = Clock::NowUnixMillis();
  if (op.network) {
    // Tested at each read, before the time checks, so losing the network fails a pending request
    // even if its time has already passed.
    if (Reachability::Current() == NetworkReachability::NotReachable) {
      Finish(op, "request failed: the network is not reachable");
      return;
    }
    const DeliveryState& s = State();
    // Only stalls and latency can time out; a slow transfer can't. With a latency of 40,000 ms and
    // the default limit of 30,000 ms, the request fails at the first read from 30,000 ms on. The
    // limit is read afresh here, so changing it affects requests already running.
    if ((op.stalled || op.latencyMs >= s.timeoutMs) && now - op.startMs >= s.timeoutMs) {
      Finish(op, "request timed out after " + std::to_string(s.timeoutMs) + " ms");
      return;
    }
    // With 200 ms latency and 500 ms of transfer, the first read at 700 ms or later goes on from
    // here.
    if (op.stalled || now < op.startMs + op.latencyMs + TransferMillis(op)) return;
    if (op.failing) {
      Finish(op, "request failed at the content source");
      return;
    }
  }
  // Local operations get here on their first read. One without a `finish` simply succeeds.
  Finish(op, op.finish ? op.finish(op) : std::string());
}

// An operation that is settled from the start, so callers get errors such as an unknown key in the
// same way as errors that turn up later.
DeliveryOperation Failed(DeliveryOperation::Kind kind, std::string error) {
  auto op = NewOp(kind);
  Finish(*op, std::move(error));
  return DeliveryOperation(op);
}

// Don't keep this pointer across operations: Initialize, UpdateCatalogs and Reset replace the
// catalogue it points into. The `finish` callbacks call this again for that reason.
const Catalogue* CatalogueOrNull() {
  DeliveryState& s = State();
  return s.catalogue ? &*s.catalogue : nullptr;
}

std::optional<Catalogue> ReadSourceCatalogue(std::string& error) {
  const fs::path file = AssetDelivery::ContentSource() / "catalogue.json";
  const FileContent c = AtomicFile::Read(file);
  if (!c.ok()) {
    error = file.string() + ": cannot be read";
    return std::nullopt;
  }
  return ParseCatalogue(c.data, file.string(), error);
}

// Reads a loaded asset out of its cached bundle.
std::string ReadAsset(DeliveryOpState& op) {
  DeliveryState& s = State();
  // An asset already in memory is shared without touching the disk or the catalogue, so it can
  // still be loaded here after an update has dropped its entry.
  if (auto it = s.loaded.find(op.loadGuid); it != s.loaded.end()) {
    ++it->second.references;
    op.asset = it->second.asset;
    op.holdsReference = true;
    return "";
  }
  const Catalogue* c = CatalogueOrNull();
  const AssetEntry* entry = c ? c->FindAsset(op.loadGuid) : nullptr;
  const BundleEntry* bundle = entry ? c->FindBundle(entry->bundle) : nullptr;
  if (!entry || !bundle) return "asset \"" + op.loadGuid + "\" is no longer in the catalogue";
  const fs::path path = CachePathOf(*bundle);
  const FileContent file = AtomicFile::Read(path);
  if (!file.ok()) return "bundle \"" + bundle->name + "\" is not cached";
  Json parsed;
  if (std::string err = CheckBundle(file.data, parsed); !err.empty()) {
    AtomicFile::SetAside(path);  // a damaged cache file is moved away and fetched again next time
    return "cached bundle \"" + bundle->name + "\": " + err;
  }
  const Json& assets = parsed["assets"];
  auto found = assets.find(entry->address);
  if (found == assets.end()) return "bundle \"" + bundle->name + "\" has no asset \"" + entry->address + "\"";
  auto asset = std::make_shared<DeliveredAsset>();
  asset->address = entry->address;
  asset->guid = entry->guid;
  asset->type = entry->type;
  asset->data = *found;
  if (asset->type == "text" && !asset->data.is_string()) return "asset \"" + entry->address + "\": a text asset needs a text";
  if (asset->type == "template") {
    // The prototype lives in the running world's template scene, like templates from content/.
    detail::World* w = detail::CurrentWorld();
    if (!w) return "asset \"" + entry->address + "\": a template needs a running engine";
    // The scene is made for the first template and reused by later ones.
    if (!w->assetScene) {
      w->assetScene = w->NewScene("Templates", "");
      w->assetScene->isAssets = true;
    }
    const std::string display = "delivery:" + bundle->name + "/" + entry->address;
    auto built = detail::BuildTemplate(asset->data, w->assetScene, display);
    if (!built.ok()) return built.error();
    asset->objectTemplate = std::make_shared<Template>(entry->address, built.value());
  }
  // Reached only after every check has passed, so a failed load leaves no entry and no reference.
  // The count starts at 1 for this operation; a second load takes the early path above and makes
  // it 2, with readCounts unchanged.
  s.loaded[entry->guid] = LoadedAsset{asset, 1};
  ++s.readCounts[entry->guid];
  op.asset = asset;
  op.holdsReference = true;
  return "";
}

}  // namespace

// ---- DeliveredAsset ------------------------------------------------------------------------

std::string DeliveredAsset::text() const { return data.is_string() ? data.get<std::string>() : std::string(); }

// ---- DeliveryOperation ---------------------------------------------------------------------

bool DeliveryOperation::IsValid() const { return state_ && !state_->released; }

bool DeliveryOperation::IsDone() const { return Status() != DeliveryStatus::None; }

// Reading the status is what drives the operation. A released one reports the status it had at
// release, and an empty handle stays None, so a loop waiting on it for IsDone would not end.
DeliveryStatus DeliveryOperation::Status() const {
  if (!IsValid()) return state_ ? state_->status : DeliveryStatus::None;
  Advance(*state_);
  return state_->status;
}

DownloadProgress DeliveryOperation::GetDownloadStatus() const {
  DownloadProgress p;
  if (!state_) return p;
  if (!state_->released) Advance(*state_);
  p.totalBytes = state_->totalBytes;
  p.downloadedBytes = DownloadedBytes(*state_, Clock::NowUnixMillis());
  p.isDone = state_->status != DeliveryStatus::None;
  // Done means 1.0 even for a failed request, so the outcome has to be taken from Status. While
  // pending, 250 of 500 bytes gives 0.5, and an unknown or zero total gives 0.
  p.percent = p.isDone ? 1.0f
                       : (p.totalBytes > 0 ? static_cast<float>(static_cast<double>(p.downloadedBytes) /
                                                                static_cast<double>(p.totalBytes))
                                           : 0.0f);
  return p;
}

float DeliveryOperation::PercentComplete() const { return GetDownloadStatus().percent; }

// An empty handle also answers Initialize, so this can't tell whether there is an operation;
// IsValid can.
DeliveryOperation::Kind DeliveryOperation::kind() const { return state_ ? state_->kind : Kind::Initialize; }

std::string DeliveryOperation::error() const {
  if (IsValid()) Advance(*state_);
  return state_ ? state_->error : std::string();
}

std::vector<std::string> DeliveryOperation::catalogueIds() const {
  if (IsValid()) Advance(*state_);
  return state_ ? state_->ids : std::vector<std::string>{};
}

std::int64_t DeliveryOperation::downloadSize() const {
  if (IsValid()) Advance(*state_);
  return state_ ? state_->size : 0;
}

// Null until the load succeeds and again after Release, while error, ids and size can still be
// read from a released operation.
std::shared_ptr<const DeliveredAsset> DeliveryOperation::asset() const {
  if (!IsValid()) return nullptr;
  Advance(*state_);
  return state_->asset;
}

// Releasing twice is harmless to the count, because the second call stops at IsValid. With two
// finished loads of one asset the count goes from 2 to 1 and then 0, where the entry is erased.
// Callers still holding the shared pointer keep the asset itself alive.
void DeliveryOperation::Release() {
  if (!IsValid()) return;
  state_->released = true;
  if (!state_->holdsReference) return;
  state_->holdsReference = false;
  DeliveryState& s = State();
  auto it = s.loaded.find(state_->loadGuid);
  if (it != s.loaded.end() && --it->second.references <= 0) s.loaded.erase(it);
  state_->asset.reset();
}

// ---- AssetReference ------------------------------------------------------------------------

AssetReference::AssetReference(std::string runtimeKey) { state_->key = std::move(runtimeKey); }

const std::string& AssetReference::RuntimeKey() const { return state_->key; }

DeliveryOperation AssetReference::OperationHandle() const {
  return state_->handle.IsValid() ? state_->handle : DeliveryOperation();
}

// Holds one load at a time. A repeated call returns the held handle without adding a reference, so
// a single ReleaseAsset balances it. A failed load is held as well, so trying again needs
// ReleaseAsset first.
DeliveryOperation AssetReference::LoadAssetAsync() const {
  if (state_->handle.IsValid()) {
    Log::Warning("AssetReference.LoadAssetAsync > " + state_->key + " already holds a load");
    return state_->handle;
  }
  state_->handle = AssetDelivery::LoadAsset(state_->key);
  return state_->handle;
}

std::shared_ptr<const DeliveredAsset> AssetReference::Asset() const {
  return state_->handle.IsValid() ? state_->handle.asset() : nullptr;
}

// Works without a load too, since Release ignores an empty handle. Clearing the handle lets
// LoadAssetAsync start afresh.
void AssetReference::ReleaseAsset() const {
  state_->handle.Release();
  state_->handle = DeliveryOperation();
}

// Null gives a reference with no key set. A value of the wrong type is reported and leaves `out`
// unchanged.
bool FieldCodec<AssetReference, void>::Read(FieldVisitor& v, const Json& j, AssetReference& out) {
  if (j.is_null()) {
    out = AssetReference();
    return true;
  }
  if (!j.is_string()) {
    v.TypeError("asset key text", j);
    return false;
  }
  out = AssetReference(j.get<std::string>());
  return true;
}

// Only the key is written; a load in progress is not part of the saved data.
Json FieldCodec<AssetReference, void>::Write(FieldVisitor&, const AssetReference& value) {
  return value.RuntimeKey();
}

// ---- AssetDelivery -------------------------------------------------------------------------

DeliveryOperation AssetDelivery::Initialize() {
  auto op = NewOp(DeliveryOperation::Kind::Initialize);
  op->finish = [](DeliveryOpState&) -> std::string {
    DeliveryState& s = State();
    std::string error;
    std::optional<Catalogue> c;
    // The stored catalogue goes first, so an update taken in an earlier run stays in force and no
    // source is needed. If it can't be parsed it is moved aside and the source catalogue is used.
    const FileContent cached = AtomicFile::Read(CachedCataloguePath());
    if (cached.ok()) {
      c = ParseCatalogue(cached.data, CachedCataloguePath().string(), error);
      if (!c) {
        Log::Warning("AssetDelivery > " + error + "; setting it aside");
        AtomicFile::SetAside(CachedCataloguePath());
      }
    }
    if (!c) c = ReadSourceCatalogue(error);
    if (!c) return error;
    // Assigned only once a catalogue has parsed, so a failed Initialize leaves any earlier one in
    // place.
    s.catalogue = std::move(c);
    s.initialized = true;
    return "";
  };
  return DeliveryOperation(op);
}

bool AssetDelivery::initialized() { return State().initialized; }

DeliveryOperation AssetDelivery::CheckForCatalogUpdates() {
  if (!CatalogueOrNull()) return Failed(DeliveryOperation::Kind::CheckCatalogues, "not initialised");
  auto op = NewOp(DeliveryOperation::Kind::CheckCatalogues);
  // Zero bytes: the request costs latency only, but it still counts as a request and can take an
  // injected fault.
  MakeRequest(*op, 0);
  op->finish = [](DeliveryOpState& o) -> std::string {
    std::string error;
    auto source = ReadSourceCatalogue(error);
    if (!source) return error;
    const Catalogue* current = CatalogueOrNull();
    if (!current) return "not initialised";
    // Any difference counts, not just a higher version, so a source that goes back to an older
    // version is offered as well. The reported id is the current catalogue's, which is what
    // UpdateCatalogs compares with.
    if (source->id != current->id || source->version != current->version) o.ids.push_back(current->id);
    return "";
  };
  return DeliveryOperation(op);
}

DeliveryOperation AssetDelivery::UpdateCatalogs(std::vector<std::string> ids, bool autoCleanBundleCache) {
  if (!CatalogueOrNull()) return Failed(DeliveryOperation::Kind::UpdateCatalogues, "not initialised");
  auto op = NewOp(DeliveryOperation::Kind::UpdateCatalogues);
  MakeRequest(*op, 0);
  op->finish = [ids = std::move(ids), autoCleanBundleCache](DeliveryOpState& o) -> std::string {
    DeliveryState& s = State();
    if (!s.catalogue) return "not initialised";
    // When the current catalogue isn't among the ids, the operation succeeds without changing
    // anything and its own id list stays empty.
    if (std::find(ids.begin(), ids.end(), s.catalogue->id) == ids.end()) return "";
    std::string error;
    const fs::path file = ContentSource() / "catalogue.json";
    const FileContent text = AtomicFile::Read(file);
    if (!text.ok()) return file.string() + ": cannot be read";
    auto source = ParseCatalogue(text.data, file.string(), error);
    if (!source) return error;
    std::error_code ec;
    fs::create_directories(CacheFolder(), ec);
    // The file is stored before the catalogue in memory is swapped, so a failed write leaves the
    // old one in use. The source text is written unchanged, and Initialize parses it again in the
    // next run.
    if (!AtomicFile::Write(CachedCataloguePath(), text.data)) return "the updated catalogue could not be stored";
    s.catalogue = std::move(source);
    o.ids.push_back(s.catalogue->id);
    if (autoCleanBundleCache) {
      std::vector<std::string> keep;
      for (const auto& b : s.catalogue->bundles) keep.push_back(CachePathOf(b).filename().string());
      for (const auto& entry : fs::directory_iterator(BundleCacheFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        if (std::find(keep.begin(), keep.end(), name) == keep.end()) fs::remove(entry.path(), ec);
      }
    }
    return "";
  };
  return DeliveryOperation(op);
}

std::string AssetDelivery::catalogueId() { return CatalogueOrNull() ? CatalogueOrNull()->id : std::string(); }
std::string AssetDelivery::catalogueVersion() {
  return CatalogueOrNull() ? CatalogueOrNull()->version : std::string();
}

bool AssetDelivery::Exists(std::string_view key) {
  const Catalogue* c = CatalogueOrNull();
  return c && !c->Resolve(key).empty();
}

std::vector<std::string> AssetDelivery::AddressesOf(std::string_view key) {
  std::vector<std::string> out;
  if (const Catalogue* c = CatalogueOrNull())
    for (const AssetEntry* a : c->Resolve(key)) out.push_back(a->address);
  return out;
}

DeliveryOperation AssetDelivery::GetDownloadSize(std::string_view key) {
  const Catalogue* c = CatalogueOrNull();
  if (!c) return Failed(DeliveryOperation::Kind::DownloadSize, "not initialised");
  if (c->Resolve(key).empty()) return Failed(DeliveryOperation::Kind::DownloadSize, "unknown key \"" + std::string(key) + "\"");
  auto op = NewOp(DeliveryOperation::Kind::DownloadSize);
  // Worked out at the call, not when the result is read, so bundles cached in between don't lower
  // it.
  for (const BundleEntry* b : c->BundlesOf(key))
    if (!IsBundleCached(*b)) op->size += SourceSize(*b);
  return DeliveryOperation(op);
}

DeliveryOperation AssetDelivery::DownloadDependencies(std::string_view key) {
  const Catalogue* c = CatalogueOrNull();
  if (!c) return Failed(DeliveryOperation::Kind::Download, "not initialised");
  if (c->Resolve(key).empty()) return Failed(DeliveryOperation::Kind::Download, "unknown key \"" + std::string(key) + "\"");
  auto op = NewOp(DeliveryOperation::Kind::Download);
  std::vector<std::string> names;
  std::int64_t bytes = 0;
  for (const BundleEntry* b : c->BundlesOf(key)) {
    if (IsBundleCached(*b)) continue;
    names.push_back(b->name);
    bytes += SourceSize(*b);
  }
  // No request is made, so it neither uses up an injected fault nor needs the network.
  if (names.empty()) return DeliveryOperation(op);  // everything is cached: nothing to fetch
  MakeRequest(*op, bytes);
  // Captures names rather than entry pointers, because the catalogue may be replaced before this
  // runs. Bundles are fetched in order up to the first error; those already copied stay cached, so
  // a retry asks only for the rest.
  op->finish = [names](DeliveryOpState&) -> std::string {
    const Catalogue* cat = CatalogueOrNull();
    if (!cat) return "not initialised";
    for (const std::string& n : names) {
      const BundleEntry* b = cat->FindBundle(n);
      if (!b) return "bundle \"" + n + "\" is no longer in the catalogue";
      if (std::string err = FetchBundle(*b); !err.empty()) return err;
    }
    return "";
  };
  return DeliveryOperation(op);
}

DeliveryOperation AssetDelivery::ClearDependencyCache(std::string_view key) {
  auto op = NewOp(DeliveryOperation::Kind::ClearCache);
  std::vector<std::string> prefixes;
  if (key.empty()) {
    prefixes.push_back("");
  } else if (const Catalogue* c = CatalogueOrNull()) {
    for (const BundleEntry* b : c->BundlesOf(key)) prefixes.push_back(b->name + "@");
  }
  op->finish = [prefixes](DeliveryOpState&) -> std::string {
    std::error_code ec;
    if (!fs::is_directory(BundleCacheFolder(), ec)) return "";
    // Paths are gathered first and removed afterwards, so the folder doesn't change while it is
    // being walked. Assets already loaded stay in memory.
    std::vector<fs::path> doomed;
    for (const auto& entry : fs::directory_iterator(BundleCacheFolder(), ec)) {
      const std::string name = entry.path().filename().string();
      for (const auto& p : prefixes)
        if (name.starts_with(p)) doomed.push_back(entry.path());
    }
    for (const auto& p : doomed) fs::remove(p, ec);
    return "";
  };
  return DeliveryOperation(op);
}

bool AssetDelivery::IsCached(std::string_view key) {
  const Catalogue* c = CatalogueOrNull();
  if (!c) return false;
  const auto bundles = c->BundlesOf(key);
  // The emptiness test matters because all_of is true for an empty list, which would make an
  // unknown key look cached.
  return !bundles.empty() && std::all_of(bundles.begin(), bundles.end(), [](const BundleEntry* b) { return IsBundleCached(*b); });
}

DeliveryOperation AssetDelivery::LoadAsset(std::string_view key) {
  const Catalogue* c = CatalogueOrNull();
  if (!c) return Failed(DeliveryOperation::Kind::Load, "not initialised");
  const AssetEntry* entry = c->FindAsset(key);
  if (!entry) return Failed(DeliveryOperation::Kind::Load, "unknown asset \"" + std::string(key) + "\"");
  auto op = NewOp(DeliveryOperation::Kind::Load);
  op->loadGuid = entry->guid;
  const BundleEntry* bundle = c->FindBundle(entry->bundle);
  // A request is made only if the asset is neither in memory nor in a cached bundle; otherwise the
  // load is local and finishes on its first read.
  const bool needFetch = !State().loaded.contains(entry->guid) && !IsBundleCached(*bundle);
  if (needFetch) MakeRequest(*op, SourceSize(*bundle));
  op->finish = [needFetch, name = bundle->name](DeliveryOpState& o) -> std::string {
    // Things may have changed during the wait: another load may have brought the asset in, or
    // another operation may have cached the bundle. Both are checked again to avoid a needless
    // copy, and ReadAsset then adds this load's reference.
    if (needFetch && !State().loaded.contains(o.loadGuid)) {
      const Catalogue* cat = CatalogueOrNull();
      const BundleEntry* b = cat ? cat->FindBundle(name) : nullptr;
      if (!b) return "bundle \"" + name + "\" is no longer in the catalogue";
      if (!IsBundleCached(*b))
        if (std::string err = FetchBundle(*b); !err.empty()) return err;
    }
    return ReadAsset(o);
  };
  return DeliveryOperation(op);
}

bool AssetDelivery::IsLoaded(std::string_view key) { return ReferenceCount(key) > 0; }

// Counts finished, unreleased loads; pending ones are not included. The key must be an address or
// guid, as a label gives 0.
int AssetDelivery::ReferenceCount(std::string_view key) {
  const Catalogue* c = CatalogueOrNull();
  const AssetEntry* entry = c ? c->FindAsset(key) : nullptr;
  if (!entry) return 0;
  auto it = State().loaded.find(entry->guid);
  return it == State().loaded.end() ? 0 : it->second.references;
}

int AssetDelivery::ReadCount(std::string_view key) {
  const Catalogue* c = CatalogueOrNull();
  const AssetEntry* entry = c ? c->FindAsset(key) : nullptr;
  if (!entry) return 0;
  auto it = State().readCounts.find(entry->guid);
  return it == State().readCounts.end() ? 0 : it->second;
}

int AssetDelivery::loadedAssetCount() { return static_cast<int>(State().loaded.size()); }

void AssetDelivery::SetContentSource(const fs::path& folder) { State().contentSource = folder; }

// Looked up at each use, so a pending operation reads from the folder that is set when it
// finishes.
fs::path AssetDelivery::ContentSource() {
  const auto& s = State().contentSource;
  return s ? *s : DefaultContentSource();
}

fs::path AssetDelivery::CacheFolder() { return DataFolder::Path() / "delivery"; }

// Negative values become 0. MakeRequest copies latency and bandwidth, so both setters affect later
// requests only.
void AssetDelivery::SetLatencyMillis(std::int64_t ms) { State().latencyMs = std::max<std::int64_t>(0, ms); }
void AssetDelivery::SetBandwidth(std::int64_t bytesPerSecond) { State().bandwidth = std::max<std::int64_t>(0, bytesPerSecond); }
void AssetDelivery::InjectFailures(int count) { State().failures = std::max(0, count); }
void AssetDelivery::InjectStalls(int count) { State().stalls = std::max(0, count); }
void AssetDelivery::SetRequestTimeoutMillis(std::int64_t ms) { State().timeoutMs = std::max<std::int64_t>(1, ms); }
std::int64_t AssetDelivery::requestTimeoutMillis() { return State().timeoutMs; }
int AssetDelivery::requestCount() { return State().requests; }

// Forgets the catalogue, loaded assets, counters and settings, and restores the default timeout.
// Files in the cache folder stay, so the next Initialize picks up the stored catalogue again.
void AssetDelivery::Reset() { State() = DeliveryState{}; }

}  // namespace engine
