/*
 * Ties component names to C++ types so that scene and template files can create the components by
 * name. One call brings in the engine's own interface module first, then passes each presentation
 * type through a file-local helper into the shared ComponentRegistry.
 */
#include "game/presentation/ui_register.h"

#include "engine/core/component_registry.h"
#include "engine/ui/ui_system.h"
#include "game/presentation/display_widgets.h"
#include "game/presentation/layout_element_with_match_size.h"
#include "game/presentation/message_dialog.h"
#include "game/presentation/ui_button.h"
#include "game/presentation/ui_button_input_checker.h"
#include "game/presentation/ui_button_long_tap.h"
#include "game/presentation/ui_canvas_switcher.h"
#include "game/presentation/ui_collection.h"
#include "game/presentation/ui_color_changer.h"
#include "game/presentation/ui_progress_bar.h"
#include "game/presentation/ui_tap_screen.h"
#include "game/presentation/ui_toggle.h"

namespace {
template <class T>
void Reg(const char* name) {
  // The name is the key that saved files use, so it has to match the one in the type's own
  // ENGINE_REGISTER_COMPONENT line, as "UIToggle" does in both places; change the two together.
  engine::ComponentRegistry::Register<T>(name);
}
}  // namespace

void RegisterPresentationUiComponents() {
  engine::RegisterUiModule();
  Reg<UICollection>("UICollection");
  Reg<UICollectionTest>("UICollectionTest");
  Reg<MessageDialog>("MessageDialog");
  Reg<UITapScreen>("UITapScreen");
  Reg<UIButton>("UIButton");
  Reg<UIToggle>("UIToggle");
  Reg<UIButtonLongTap>("UIButtonLongTap");
  Reg<UIButtonInputChecker>("UIButtonInputChecker");
  Reg<UIProgressBar>("UIProgressBar");
  Reg<UIColorChanger>("UIColorChanger");
  Reg<UIButtonColorChanger>("UIButtonColorChanger");
  Reg<UIToggleColorChanger>("UIToggleColorChanger");
  Reg<UICanvasSwitcher>("UICanvasSwitcher");
  Reg<LayoutElementWithMatchSize>("LayoutElementWithMatchSize");
  Reg<MultiOutline>("MultiOutline");
  Reg<AspectRatioSetter>("AspectRatioSetter");
  Reg<AutoScroller>("AutoScroller");
  Reg<CanvasCameraSelector>("CanvasCameraSelector");
  Reg<FPSText>("FPSText");
  Reg<UILocalizedImage>("UILocalizedImage");
}
