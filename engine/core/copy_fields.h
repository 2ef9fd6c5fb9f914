#pragma once
// Whether a field visitor writes for Instantiate's copy within this process. The original stays
// alive through the copy, so what it shares (references, assets) can travel as ids alone.
#include "engine/core/fields.h"

namespace engine::detail {

bool WritesForCopy(const FieldVisitor& v);

}  // namespace engine::detail
