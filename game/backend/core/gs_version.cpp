#include "game/backend/core/gs_version.h"

namespace {
GsVersion* gInstance = nullptr;
}

GsVersion* GsVersion::instance() { return gInstance; }
void GsVersion::SetInstance(GsVersion* version) { gInstance = version; }
