#!/usr/bin/env python3
"""Writes the stages' shared templates into content/templates/ and dresses the stage and park
scenes with what they share: the camera rig, the item boxes and their lottery tables, the tag
mode of the coin plaza, the gimmicks that move on a route or follow an animation, the snowballs,
the navigation links and area modifiers, and the park's attraction.

The scenes themselves are the designers' files: this script owns only the objects it names below
(found by name among a scene's top objects and replaced in place, else appended) and the fields
it sets on the designers' objects. Run it from anywhere:  python3 tools/stage_content.py
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screen_content import ROOT, write  # noqa: E402

MATCH_STAGES = ["stage_athletic_hills", "stage_athletic_castle", "stage_athletic_coaster",
                "stage_survive_ring", "stage_survive_tiles", "stage_survive_sweeper",
                "stage_coin_plaza", "stage_coin_pier", "stage_coin_sky"]
COURSE_STAGES = ["_stage_simple", "_stage_training"]
PARK = "_park_001"

# Field items (catalogue ids of content/catalogue/field_items.json).
BANANA, DASH, BURGER, CANDY, BOMB, SPRING, SHOTGUN = ("Fi1bNn3a", "Fi2dSh5b", "Fi3pWr7c", "Fi4bCy9d", "Fi5bMb2e",
                                                      "Fi6sPr4f", "Fi7sHt8g")

GROUND = 8  # the layer the navigation mesh is baked from


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return json.load(f)


def obj(name, components=None, children=None, id=None, pos=None, layer=None, active=True, tag=None, template=None):
    o = {"name": name}
    if template:
        o["template"] = template
    if id:
        o["id"] = id
    if tag:
        o["tag"] = tag
    if layer is not None:
        o["layer"] = layer
    if not active:
        o["active"] = False
    if pos is not None:
        o["transform"] = {"position": list(pos)}
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def box(size, trigger=False):
    c = {"type": "BoxCollider", "size": list(size)}
    if trigger:
        c["isTrigger"] = True
    return c


# ---- templates ---------------------------------------------------------------------------------

def stage_camera():
    """The camera rig of a stage: the camera that renders (its brain takes the pose of the live
    virtual camera), and the free-look camera the local actor binds to its follow node. A slide on
    the screen's camera area turns the orbit; the screen shape is kept by the adjuster."""
    return obj("StageCamera", [{"type": "CameraAdjuster"}], [
        obj("MainCamera", [{"type": "Camera"}, {"type": "CameraRigBrain"}, {"type": "CameraTarget"},
                           {"type": "AudioListener"}, {"type": "AudioListenerEntry"}],
            pos=(0, 2.5, -3), tag="MainCamera"),
        obj("FollowCamera", [
            {"type": "FreeLookCamera", "m_XAxis": {"inputAxisName": "Slide X", "maxSpeed": 180},
             "m_YAxis": {"inputAxisName": "Slide Y", "value": 0.5}},
            {"type": "CameraOffsetAspect"},
            {"type": "CameraFollowUpdater"},
            {"type": "CameraSlideInputMapper"}], pos=(0, 2.5, -3), tag="MainVCamera"),
    ])


def item_box_template():
    """A box that a touching player lifts; lifted, it draws a field item from the stage's table."""
    return obj("ItemBox", [box((0.6, 0.6, 0.6)), {"type": "Rigidbody", "mass": 1.0},
                           {"type": "PhotonSyncLoader", "photonConnectName": "objectSyncConnector"},
                           {"type": "IngameObject.PhysicsObject"}, {"type": "IngameObject.ItemBoxObject"}])


def bean_template():
    """What the shotgun fires: a bean. A monster of the tag mode hit by one loses a life."""
    return obj("Bean", [{"type": "SphereCollider", "radius": 0.12},
                        {"type": "Rigidbody", "mass": 0.2},
                        {"type": "PhotonSyncLoader", "photonConnectName": "objectSyncConnector", "pooing": False},
                        {"type": "IngameObject.PhysicsObject", "useFallDestroyded": True},
                        {"type": "IngameObject.BulletObject", "lifeTime": 3, "destroyCollideImpulse": 0,
                         "destoryFallPoint": -10},
                        {"type": "BounceObject", "bouncePower": 3, "minImpactForce": 1, "minImpactVelocity": 1},
                        {"type": "NamedObject", "key": "beans"}], layer=10)


# ---- the lottery tables ------------------------------------------------------------------------

def model(id, probability, target, stock=1):
    return {"id": id, "probability": probability, "targetRank": target, "stockCount": stock}


# Per stage kind: a race gives the leaders traps and the last places speed; a survival stage
# things that push; a coin stage things that move fast and far.
LOTTERY = {
    "athletic": [model(BANANA, 1.0, 1), model(DASH, 1.0, 10), model(SPRING, 0.8, 5), model(BURGER, 0.5, 10),
                 model(SHOTGUN, 0.5, 3, 2)],
    "survive": [model(BOMB, 1.0, 3), model(BANANA, 0.8, 1), model(SHOTGUN, 0.8, 5, 2), model(BURGER, 0.6, 10),
                model(CANDY, 0.6, 10)],
    "coin": [model(DASH, 1.0, 10), model(SPRING, 1.0, 5), model(BOMB, 0.6, 3), model(CANDY, 0.6, 10),
             model(SHOTGUN, 0.5, 3, 2)],
}
# During the tag event: beans to throw at the monsters, and food.
EVENT_LOTTERY = [model(SHOTGUN, 1.0, 1, 3), model(CANDY, 0.5, 10)]

ITEM_BOXES = {
    "stage_athletic_hills": ("athletic", [(0, 2.7, 19.5), (-2, 0.3, 44)]),
    "stage_athletic_castle": ("athletic", [(-6, 0.3, 9), (6, 0.3, 9)]),
    "stage_athletic_coaster": ("athletic", [(2, 0.3, 8), (-2, 0.3, 16)]),
    "stage_survive_ring": ("survive", [(0, 0.3, 7), (0, 0.3, -7)]),
    "stage_survive_tiles": ("survive", [(1.5, 0.3, 1.5), (-1.5, 0.3, -1.5)]),
    "stage_survive_sweeper": ("survive", [(-8, 0.3, -8), (8, 0.3, 8)]),
    "stage_coin_plaza": ("coin", [(-9, 0.3, -3), (9, 0.3, 3)]),
    "stage_coin_pier": ("coin", [(0, 0.3, -4), (0, 0.3, 12)]),
    "stage_coin_sky": ("coin", [(-9, 0.3, -9), (9, 0.3, -3)]),
}


def item_table(name, id, models):
    # Switched on by the match flow at the end of its start-up (or by the tag mode's event).
    return obj(name, [{"type": "IngameItembox", "preloadItemCount": 2, "lotteryModels": models}], id=id,
               active=False)


def item_boxes(points):
    return obj("ItemBoxes", children=[obj("ItemBox%d" % i, template="gimmicks/ItemBox", pos=p)
                                      for i, p in enumerate(points)])


# ---- the tag mode (coin plaza) -------------------------------------------------------------------

def tag_mode():
    boxes = [obj("EventBox%d" % i, [box((0.8, 0.6, 0.6)),
                                    {"type": "IngameObject.DropperObject", "dropObject": {"template": "actions/DropCoin"}},
                                    {"type": "AccessConsole", "displayIcon": "icon_access_ad"},
                                    {"type": "OpenTresureboxConsole_ForTag", "dropPoint": "eventBox%d" % i}],
                 id="eventBox%d" % i, pos=p) for i, p in enumerate([(-12, 0.3, -12), (12, 0.3, -12)])]
    return [
        item_table("EventItembox", "eventItembox", EVENT_LOTTERY),
        obj("EventTresure", [{"type": "IngameTresurebox", "sceneId": "coin_plaza_event", "onceTresure": True,
                              "NbTreasureChests": {"_minValue": 1, "_maxValue": 2}}], id="eventTresure", active=False),
        obj("EventTresureList", children=boxes, id="eventTresureList", active=False),
        obj("MonsterDepot", [{"type": "IngameObject.EnemyDepotObject",
                              "spawnObjects": [{"spawnObject": {"template": "actors/Monster"}, "weight": 1}],
                              "spawnPoints": "monsterPoints", "startDelay": {"_minValue": 5, "_maxValue": 8},
                              "respawnDelay": {"_minValue": 20, "_maxValue": 30}}],
            [obj("Points", children=[obj("P0", pos=(-10, 0.1, 10)), obj("P1", pos=(10, 0.1, 10))], id="monsterPoints")],
            id="monsterDepot", pos=(0, 0, 10)),
        obj("TagManager", [{"type": "IngameTagManager", "eventItemBox": "eventItembox", "tresureBox": "eventTresure",
                            "tresureList": "eventTresureList", "depot": "monsterDepot",
                            "deamonApperText": {"_csv": "PORTENASLOC - UI", "_key": "deamon_appear"}}]),
    ]


# ---- moving gimmicks ---------------------------------------------------------------------------

def jump_link(name, start, end, two_way=False):
    """A navigation link a computer player jumps across (one way unless two_way)."""
    return obj(name, [{"type": "OffMeshLink", "startTransform": name + "Start", "endTransform": name + "End",
                       "area": 2, "biDirectional": two_way}],
               [obj("Start", id=name + "Start", pos=start), obj("End", id=name + "End", pos=end)])


def castle_keep():
    """The keep between the castle's lanes: a terrace too high to step onto, the short way to the
    goal for whoever jumps on and off it."""
    return [
        obj("KeepLinks", children=[jump_link("KeepUp", (0, 0, 12.8), (0, 0.6, 15.2)),
                                   jump_link("KeepDown", (0, 0.6, 28.8), (0, 0, 31.2))]),
    ]


def hills_dressing():
    """The hills: a seesaw on the plateau, snowballs rolling down the far ramp, a windmill."""
    return [
        obj("Seesaw", template="gimmicks/Seesaw", pos=(0, 2.75, 24)),
        obj("SnowballDepot", [{"type": "PhotonSyncLoader", "photonConnectName": "gimmickSyncConnector"},
                              box((6, 0.5, 1), trigger=True),
                              {"type": "IngameObject.AreaDepotObject", "spawnPrefabs": [{"template": "gimmicks/Snowball"}],
                               "maxSpawnCount": 2, "startDelay": {"_minValue": 3, "_maxValue": 4},
                               "respawnDelay": {"_minValue": 4, "_maxValue": 6}}],
            pos=(0, 2.9, 32)),
        obj("Windmill", [{"type": "Autorotate", "rotationSpeed": [0, 0, 45], "localSpace": True}],
            pos=(5.5, 4, 24)),
    ]


def coaster_areas():
    """The coaster's belt is no place to take off from."""
    return {"Belt": {"type": "NavMeshModifier", "overrideArea": True, "area": 3}}


def pier_pusher():
    """The pier's pusher: a beam that sweeps across the deck, following a node that a networked
    animation moves to and fro."""
    return [
        obj("PusherTrack", [
            {"type": "DoAnimation", "isAutoPlay": True, "isLoop": True, "sequences": ["pusherOut", "pusherBack"]},
            {"type": "DoActionLocalMove", "id": "pusherOut", "target": "pusherNode", "endValue": [4, 0, 0],
             "duration": 3, "easeType": 4},
            {"type": "DoActionLocalMove", "id": "pusherBack", "target": "pusherNode", "endValue": [-4, 0, 0],
             "duration": 3, "easeType": 4},
            {"type": "PhotonSyncLoader", "photonConnectName": "gimmickSyncConnector"},
            {"type": "IngameObject.DoAnimationObject"}],
            [obj("Node", id="pusherNode", pos=(-4, 0, 0))], pos=(0, 0.4, -14)),
        obj("Pusher", [box((0.6, 0.6, 3)), {"type": "Rigidbody", "isKinematic": True, "useGravity": False},
                       {"type": "IngameObject.MoveSyncObject", "syncTarget": "pusherNode", "maxVelocity": 6,
                        "syncRotation": False}], pos=(-4, 0.4, -14)),
    ]


def sky_lift():
    """The sky's ferry: a platform that travels along its own route across the platform and back,
    with a navigation link that keeps one end on its deck."""
    route = obj("FerryRoute", [{"type": "WaypointRoute", "root": "ferryA"}], [
        obj("A", [{"type": "WaypointLink", "nextLinks": ["ferryB"]}, {"type": "waypooint"}], id="ferryA",
            pos=(-10, 0.25, 6)),
        obj("B", [{"type": "WaypointLink", "nextLinks": ["ferryC"]}, {"type": "waypooint"}], id="ferryB",
            pos=(0, 0.25, 6)),
        obj("C", [{"type": "WaypointLink", "nextLinks": []}, {"type": "waypooint"}], id="ferryC",
            pos=(10, 0.25, 6)),
    ], id="ferryRoute")
    ferry = obj("Ferry", [box((3, 0.5, 3)), {"type": "Rigidbody", "isKinematic": True, "useGravity": False},
                          {"type": "PhotonSyncLoader", "photonConnectName": "gimmickSyncConnector"},
                          {"type": "IngameObject.WaypointMoveObject", "route": "ferryRoute", "velocity": 1.5,
                           "angVelocity": 30}],
                [obj("Deck", id="ferryDeck", pos=(0, 0.25, 0))], pos=(-10, 0.25, 6))
    link = obj("FerryLink", [{"type": "OffMeshLink", "startTransform": "ferryLinkStart", "endTransform": "ferryLinkEnd",
                              "area": 2, "biDirectional": True},
                             {"type": "NavMeshLinkConnection", "endPoint": "ferryDeck", "updateTiming": 0.5}],
               [obj("Start", id="ferryLinkStart", pos=(-10, 0, 3.2)), obj("End", id="ferryLinkEnd", pos=(-10, 0.5, 6))])
    return [route, ferry, link]


# ---- the park's attraction -----------------------------------------------------------------------

def park_attraction():
    """The turntable: a turning disc with a ball on it and steps that lean with the disc, switched
    on while somebody stands on its switch; a sign that keeps facing the way the disc does, a door
    that opens when the attraction shows, and a toy dog that chases the ball."""
    x, z = 13, 13
    relay = obj("TurntableRelay", template="gimmicks/EventRelay", id="turntableRelay", pos=(x - 4, 0, z),
                components=[{"type": "IngameObject.SendEventObject", "override": True, "sendEvents": [
                    {"key": "on", "onEvent": [{"target": "turntable", "component": "friendParkScript",
                                               "operation": "TurnOn"}]},
                    {"key": "off", "onEvent": [{"target": "turntable", "component": "friendParkScript",
                                                "operation": "TurnOff"}]}]}])
    switch = obj("TurntableSwitch", template="gimmicks/Switch", pos=(x - 4, 0.05, z - 3),
                 components=[{"type": "IngameObject.SwitchCircuitObject", "override": True,
                              "sendTarget": "turntableRelay"}])
    return obj("Turntable", [{"type": "friendParkScript", "platformAngleRange": 45, "platformObj": "turntableDisc",
                              "ballObj": "turntableBall", "stepAnimator": "turntableSteps"}], [
        obj("Disc", [{"type": "Autorotate", "rotationSpeed": [0, 20, 0], "localSpace": True}], id="turntableDisc",
            pos=(x, 0.05, z)),
        obj("Ball", [{"type": "SphereCollider", "radius": 0.3}, {"type": "Rigidbody", "mass": 0.5}],
            id="turntableBall", pos=(x, 0.4, z)),
        obj("Steps", [{"type": "Animator", "controller": "turntable"}], id="turntableSteps", pos=(x + 3, 0, z)),
        obj("Sign", [{"type": "copyRotationScript", "controlTransform": "turntableDisc"}], pos=(x, 2, z + 3)),
        obj("Door", [{"type": "Animator", "controller": "turntable"}, {"type": "sendAnimParamterScript",
                                                                  "_parameterName": "open"}], pos=(x - 3, 0, z + 3)),
        obj("ToyDog", [{"type": "NavMeshAgent", "speed": 1.5, "radius": 0.2, "height": 0.4},
                       {"type": "EnemyController", "player": "turntableBall"}], pos=(x + 2, 0.05, z - 2)),
        relay, switch,
    ], id="turntable")


# ---- dressing the scenes -----------------------------------------------------------------------

def put(scene, o):
    """Replaces the scene's top object of that name, or appends it."""
    objects = scene["objects"]
    for i, old in enumerate(objects):
        if old.get("name") == o["name"]:
            objects[i] = o
            return
    objects.append(o)


def top(scene, name):
    for o in scene["objects"]:
        if o.get("name") == name:
            return o
    raise KeyError(name)


def component(o, type_name):
    for c in o.get("components", []):
        if c.get("type") == type_name:
            return c
    raise KeyError(type_name)


def set_component(o, c):
    """Adds the component to the object, replacing one of the same type."""
    comps = o.setdefault("components", [])
    for i, old in enumerate(comps):
        if old.get("type") == c["type"]:
            comps[i] = c
            return
    comps.append(c)


def open_start_gate(scene):
    """The match takes the start gate away at the round's start by its member name, "gate"."""
    for o in scene["objects"]:
        if o.get("name") == "StartGate":
            for gate in o.get("children", []):
                if gate.get("id") == "gate":
                    gate["name"] = "gate"


def dress(name, scene):
    put(scene, obj("StageCamera", template="camera/StageCamera"))
    open_start_gate(scene)
    if name in ITEM_BOXES:
        kind, points = ITEM_BOXES[name]
        put(scene, item_table("Itembox", "itembox", LOTTERY[kind]))
        put(scene, item_boxes(points))
        component(top(scene, "IngameManager"), "IngameManager")["currentItemBox"] = "itembox"
    if name == "stage_athletic_castle":
        # The keep is a low terrace (it was a wall) from the courtyard to the goal yard, baked
        # into the mesh apart from the ground: the links join them.
        keep = next(o for o in top(scene, "Course")["children"] if o["name"] == "Keep")
        keep["layer"] = GROUND
        keep["transform"] = {"position": [0, 0.1, 22]}
        set_component(keep, box((8, 1, 16)))
        for o in castle_keep():
            put(scene, o)
        # Over the keep is the route's short branch.
        route = top(scene, "Route")
        gate = next(o for o in route["children"] if o["name"] == "Gate")
        component(gate, "WaypointLink")["nextLinks"] = ["wpLeft", "wpRight", "wpKeep"]
        route["children"] = [o for o in route["children"] if o["name"] != "Keep"]
        route["children"].insert(len(route["children"]) - 1, obj(
            "Keep", [{"type": "WaypointLink", "nextLinks": ["wpGoal"], "movableRange": 1.5}], id="wpKeep",
            pos=(0, 0.6, 22)))
    if name == "stage_athletic_hills":
        for o in hills_dressing():
            put(scene, o)
    if name == "stage_athletic_coaster":
        for target, modifier in coaster_areas().items():
            set_component(top(scene, target), modifier)
    if name == "stage_coin_plaza":
        for o in tag_mode():
            put(scene, o)
    if name == "stage_coin_pier":
        for o in pier_pusher():
            put(scene, o)
    if name == "stage_coin_sky":
        for o in sky_lift():
            put(scene, o)
    if name == PARK:
        put(scene, park_attraction())


def main():
    write("templates/camera/StageCamera.json", stage_camera())
    write("templates/gimmicks/ItemBox.json", item_box_template())
    write("templates/gimmicks/Bean.json", bean_template())
    for name in MATCH_STAGES + COURSE_STAGES + [PARK]:
        path = "scenes/%s.json" % name
        scene = read(path)
        dress(name, scene)
        write(path, scene)


if __name__ == "__main__":
    main()
