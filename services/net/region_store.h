#pragma once
// Where the best region found by probing is kept between runs, with the region list it was
// chosen from (it is reused only while that list is unchanged). The game keeps it in its
// preferences under "net.bestRegion"; tests keep it in memory.
#include <optional>
#include <string>
#include <vector>

namespace svc::net {

class RegionStore {
 public:
  virtual ~RegionStore() = default;
  virtual std::optional<std::string> Load() = 0;
  virtual void Save(const std::string& value) = 0;
  virtual void Clear() = 0;
};

class MemoryRegionStore final : public RegionStore {
 public:
  std::optional<std::string> Load() override { return value_; }
  void Save(const std::string& value) override { value_ = value; }
  void Clear() override { value_.reset(); }

 private:
  std::optional<std::string> value_;
};

// Stored form: "<best>|<code>,<code>,...".
std::string FormatBestRegion(const std::string& best, const std::vector<std::string>& regions);
// The stored best region, if it was chosen from exactly this region list.
std::optional<std::string> MatchBestRegion(const std::string& stored, const std::vector<std::string>& regions);

}  // namespace svc::net
