/*
 * Turns a chosen region and its candidate list into one string, and accepts that string back only
 * when rebuilding it from the current list gives the same text.
 */
#include "services/net/region_store.h"

#include <algorithm>

namespace svc::net {

std::string FormatBestRegion(const std::string& best, const std::vector<std::string>& regions) {
  std::string s = best + "|";
  for (size_t i = 0; i < regions.size(); ++i) s += (i ? "," : "") + regions[i];
  return s;
}

std::optional<std::string> MatchBestRegion(const std::string& stored, const std::vector<std::string>& regions) {
  const size_t bar = stored.find('|');
  if (bar == std::string::npos) return std::nullopt;
  std::string best = stored.substr(0, bar);
  // Order counts: for regions eu,us the stored "eu|us,eu" is turned down.
  if (stored != FormatBestRegion(best, regions)) return std::nullopt;
  if (std::find(regions.begin(), regions.end(), best) == regions.end()) return std::nullopt;
  return best;
}

}  // namespace svc::net
