/*
 * Turns a pointer position into an ordered list of hit graphics for one canvas. Raycast takes the
 * graphics under the root canvas from a cached list, keeps those that belong to its own canvas and
 * accept the point, and appends them with the sorting data needed to compare them with other
 * raycasters' hits. Enabling and disabling the component adds it to and removes it from the event
 * system.
 */
#include "engine/ui/graphic_raycaster.h"

#include <algorithm>
#include <limits>

#include "engine/core/component_epoch.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_system.h"

namespace engine {

Canvas* GraphicRaycaster::canvas() const { return GetComponent<Canvas>(); }

bool GraphicRaycaster::isOverlay() const {
  Canvas* c = canvas();
  // The root canvas decides the mode, so a nested canvas counts as overlay when its root does.
  return c && c->rootCanvas() && c->rootCanvas()->renderMode() == RenderMode::ScreenSpaceOverlay;
}

Camera* GraphicRaycaster::eventCamera() const {
  Canvas* c = canvas();
  Canvas* root = c ? c->rootCanvas() : nullptr;
  return root && root->renderMode() != RenderMode::ScreenSpaceOverlay ? root->worldCamera() : nullptr;
}

int GraphicRaycaster::sortOrderPriority() const {
  Canvas* c = canvas();
  // The lowest int puts non-overlay canvases behind overlay ones.
  return c && isOverlay() ? c->EffectiveSortingOrder() : std::numeric_limits<int>::min();
}

int GraphicRaycaster::renderOrderPriority() const {
  Canvas* c = canvas();
  return c && isOverlay() ? c->renderOrder() : std::numeric_limits<int>::min();
}

namespace {
// Graphics under `o` in drawing order (depth first, parents before children).
void CollectGraphics(SceneObject* o, std::vector<Graphic*>& out) {
  // An inactive object cuts off its whole subtree.
  if (!o->activeInHierarchy()) return;
  for (auto& c : o->components())
    if (auto* g = detail::ComponentAs<Graphic>(c.get()); g && g->isActiveAndEnabled()) out.push_back(g);
  for (Transform* child : o->transform()->children()) CollectGraphics(child->gameObject(), out);
}
}  // namespace

void GraphicRaycaster::Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) {
  Canvas* own = canvas();
  if (!own || !own->isActiveAndEnabled()) return;
  Canvas* root = own->rootCanvas();
  if (!root || root->renderMode() == RenderMode::WorldSpace) return;  // no pointer hits headless
  Vector2 screen = UiSystem::screenSize();
  Vector2 p = data.position;
  // Points exactly on the screen's edges still count as inside.
  if (p.x < 0.0f || p.y < 0.0f || p.x > screen.x || p.y > screen.y) return;

  // The stamp joins the root with two change counters. As root is not null here, a default stamp
  // cannot match and the first call fills the list. The list holds raw pointers, so it may be
  // reused only while the stamp is equal.
  GraphicsStamp now{root, detail::ComponentListsEpoch(), detail::ObjectTreeEpoch()};
  if (!(now == graphicsAt_)) {
    graphics_.clear();
    CollectGraphics(root->gameObject(), graphics_);
    graphicsAt_ = now;
  }
  const std::vector<Graphic*>& graphics = graphics_;
  struct Hit {
    Graphic* graphic;
    int depth;
  };
  std::vector<Hit> hits;
  for (std::size_t i = 0; i < graphics.size(); ++i) {
    Graphic* g = graphics[i];
    // The list covers the whole root, nested canvases included. Comparing the nearest canvas
    // leaves each graphic to the raycaster on that canvas.
    if (!g->raycastTarget() || g->canvas() != own) continue;
    RectTransform* rt = g->rectTransform();
    if (!rt || !rt->ContainsScreenPoint(p)) continue;
    if (!g->Raycast(p)) continue;
    // Depth is the position in the root's full list, not among the hits, so depths from different
    // canvases under one root share a scale.
    hits.push_back({g, static_cast<int>(i)});
  }
  // Later in the list means drawn on top, so hits at depths 2, 7 and 4 come out as 7, 4, 2.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.depth > b.depth; });

  bool overlay = root->renderMode() == RenderMode::ScreenSpaceOverlay;
  int sorting = own->EffectiveSortingOrder();
  int rootOrder = own->renderOrder();
  Camera* cam = root->worldCamera();
  float cameraDepth = !overlay && cam ? cam->depth() : 0.0f;
  for (auto& h : hits) {
    RaycastResult r;
    r.gameObject = h.graphic->gameObject();
    r.module = this;
    r.depth = h.depth;
    r.sortingOrder = sorting;
    r.rootOrder = rootOrder;
    r.overlay = overlay;
    r.cameraDepth = cameraDepth;
    r.screenPosition = p;
    // Results may already hold hits from other raycasters; with 3 present, the first one added
    // here gets index 3.
    r.index = static_cast<int>(results.size());
    results.push_back(r);
  }
}

void GraphicRaycaster::OnEnable() {
  if (EventSystem* es = EventSystem::current()) es->RegisterRaycaster(this);
}

void GraphicRaycaster::OnDisable() {
  // The service is looked up through the runtime, and with either one absent there is nothing to
  // unregister from.
  if (Runtime* rt = Runtime::current())
    if (EventSystem* es = rt->FindService<EventSystem>()) es->UnregisterRaycaster(this);
}

void GraphicRaycaster::VisitFields(FieldVisitor& v) {
  UIBehaviour::VisitFields(v);
  v("ignoreReversedGraphics", ignoreReversedGraphics);
}

}  // namespace engine
