/*
 * Enters the presentation components into the component registry under fixed names, after the
 * engine's own render components, and then four animator state behaviours into a registry of their
 * own. The two halves treat repeats differently: components are passed on without a test here,
 * while a state behaviour is registered only if its name is still free. PoolAudioDepot and the
 * pooling sound players are not in this list; their own source files name them to
 * ENGINE_REGISTER_COMPONENT.
 */
#include "game/presentation/render_components.h"

#include "engine/anim/state_machine_behaviour.h"
#include "engine/core/component_registry.h"
#include "engine/render/register.h"
#include "game/presentation/adjust_bone_position.h"
#include "game/presentation/animator_state_helpers.h"
#include "game/presentation/animator_state_sound.h"
#include "game/presentation/animator_value_setter.h"
#include "game/presentation/audio_listener_selector.h"
#include "game/presentation/auto_animator_lod.h"
#include "game/presentation/auto_culled_lod.h"
#include "game/presentation/auto_disable_lod.h"
#include "game/presentation/auto_light_lod.h"
#include "game/presentation/camera_add_stacker.h"
#include "game/presentation/camera_adjuster.h"
#include "game/presentation/camera_follow_updater.h"
#include "game/presentation/camera_offset_aspect.h"
#include "game/presentation/camera_switcher.h"
#include "game/presentation/camera_target_manager.h"
#include "game/presentation/collision_sender.h"
#include "game/presentation/dynamic_resolution_manager.h"
#include "game/presentation/event_receiver.h"
#include "game/presentation/follow_joint.h"
#include "game/presentation/frame_interval_changer.h"
#include "game/presentation/object_manager.h"
#include "game/presentation/particle_action.h"
#include "game/presentation/particle_color_changer.h"
#include "game/presentation/particle_mover.h"
#include "game/presentation/particle_scale.h"
#include "game/presentation/particle_shape_mesh_replacer.h"
#include "game/presentation/playable_action.h"
#include "game/presentation/render_property_animation.h"
#include "game/presentation/resolution_graphic_raycaster.h"
#include "game/presentation/scroll_texture.h"
#include "game/presentation/vsync_changer.h"

void RegisterRenderPresentationComponents() {
  using engine::ComponentRegistry;
  engine::RegisterRenderComponents();
  // The compiler checks the type in the brackets but not the string, so a misspelt name still
  // builds and the class is then registered under the wrong one. When a class is renamed, the
  // string has to stay as it is wherever the old name is already in use.
  ComponentRegistry::Register<CameraTargetManager>("CameraTargetManager");
  // CameraTarget, AudioListenerEntry and EventSender have no include of their own name above.
  // Their declarations arrive through the other headers, so removing an include because its name
  // seems unused can break these lines.
  ComponentRegistry::Register<CameraTarget>("CameraTarget");
  ComponentRegistry::Register<CameraAdjuster>("CameraAdjuster");
  ComponentRegistry::Register<CameraSwitcher>("CameraSwitcher");
  ComponentRegistry::Register<CameraAddStacker>("CameraAddStacker");
  ComponentRegistry::Register<CameraOffsetAspect>("CameraOffsetAspect");
  ComponentRegistry::Register<CameraFollowUpdater>("CameraFollowUpdater");
  ComponentRegistry::Register<AudioListenerSelector>("AudioListenerSelector");
  ComponentRegistry::Register<AudioListenerEntry>("AudioListenerEntry");
  ComponentRegistry::Register<AnimatorValueSetter>("AnimatorValueSetter");
  ComponentRegistry::Register<AdjustBonePosition>("AdjustBonePosition");
  ComponentRegistry::Register<AutoAnimatorLOD>("AutoAnimatorLOD");
  ComponentRegistry::Register<AutoCulledLOD>("AutoCulledLOD");
  ComponentRegistry::Register<AutoDisableLOD>("AutoDisableLOD");
  ComponentRegistry::Register<AutoLightLOD>("AutoLightLOD");
  ComponentRegistry::Register<CollisionSender>("CollisionSender");
  ComponentRegistry::Register<EventReceiver>("EventReceiver");
  ComponentRegistry::Register<EventSender>("EventSender");
  ComponentRegistry::Register<FollowJoint>("FollowJoint");
  ComponentRegistry::Register<ObjectManager>("ObjectManager");
  ComponentRegistry::Register<ParticleAction>("ParticleAction");
  ComponentRegistry::Register<ParticleColorChanger>("ParticleColorChanger");
  // ParticleMover, ParticleScale, ParticleShapeMeshReplacer and PlayableAction are also named to
  // ENGINE_REGISTER_COMPONENT in their own source files with the same strings, so a change of name
  // has to be made in both places.
  ComponentRegistry::Register<ParticleMover>("ParticleMover");
  ComponentRegistry::Register<ParticleScale>("ParticleScale");
  ComponentRegistry::Register<ParticleShapeMeshReplacer>("ParticleShapeMeshReplacer");
  ComponentRegistry::Register<PlayableAction>("PlayableAction");
  ComponentRegistry::Register<RenderPropertyAnimation>("RenderPropertyAnimation");
  ComponentRegistry::Register<ScrollTexture>("ScrollTexture");
  ComponentRegistry::Register<DynamicResolutionManager>("DynamicResolutionManager");
  ComponentRegistry::Register<FrameIntervalChanger>("FrameIntervalChanger");
  ComponentRegistry::Register<VsyncChanger>("VsyncChanger");
  ComponentRegistry::Register<ResolutionGraphicRaycaster>("ResolutionGraphicRaycaster");
  // The test goes by name alone: whatever already holds the name stays, even if it is another
  // class. It also means that a repeated call of this function leaves these four entries
  // untouched.
  if (!engine::StateMachineBehaviourRegistry::Has("AnimatorStateAction"))
    engine::StateMachineBehaviourRegistry::Register<AnimatorStateAction>("AnimatorStateAction");
  // The guard and the registration must use the same string. If this one tested
  // "AnimatorStateAction", that name would already be taken by the step above, and
  // AnimatorStateChangeProperty would never be registered.
  if (!engine::StateMachineBehaviourRegistry::Has("AnimatorStateChangeProperty"))
    engine::StateMachineBehaviourRegistry::Register<AnimatorStateChangeProperty>("AnimatorStateChangeProperty");
  if (!engine::StateMachineBehaviourRegistry::Has("AnimatorStateLayer"))
    engine::StateMachineBehaviourRegistry::Register<AnimatorStateLayer>("AnimatorStateLayer");
  if (!engine::StateMachineBehaviourRegistry::Has("AnimatorStateSound"))
    engine::StateMachineBehaviourRegistry::Register<AnimatorStateSound>("AnimatorStateSound");
}
