#!/usr/bin/env python3
"""Writes the match screens' scenes into content/scenes/: the matching room (_matchMenu), the
stage roulette (_stageSelectMenu) and the four victory stands (_victoryStand*).

Built from the title and home screens' widget helpers, so every element carries the name the
screens' code looks up. Run it from anywhere; it rewrites the files it owns and nothing else:
    python3 tools/match_content.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screen_content import (acquisition_display, button, canvas, dialog, fill, gift_dialog, image, obj, rect,  # noqa: E402
                            scene, season_panel, text, write)


def anim(name, id, active=True):
    """A named animation object the screens play on demand."""
    return obj(name, [{"type": "DoAnimation", "isAutoPlay": False}], id=id, active=active)


def collection(name, id, members, children, pos=(0, 0), size=(400, 100), extra=None, active=True, image_bg=True):
    comps = [rect(pos, size)] + ([{"type": "Image"}] if image_bg else []) + \
        [{"type": "UICollection", "objects": members}] + (extra or [])
    return obj(name, comps, children, id=id, active=active)


def player_card(prefix, name="playerInfo", with_score=False, with_frame=False):
    """A participant card: name, skin icon, own-player mark and entry animation (and, on the
    roulette and the results, rank and points)."""
    members = [prefix + "_name", prefix + "_icon", prefix + "_select", prefix + "_mover"]
    kids = [text("name", (40, 0), (300, 50), id=prefix + "_name", font=26),
            image("icon", (-150, 0), (70, 70), id=prefix + "_icon"),
            image("select", (-190, 30), (30, 30), sprite="own_mark", id=prefix + "_select", active=False),
            anim("mover", prefix + "_mover")]
    if with_frame:
        members.append(prefix + "_frame")
        kids.append(image("frame", (0, 0), (420, 80), id=prefix + "_frame"))
    if with_score:
        members += [prefix + "_rank", prefix + "_score"]
        kids += [text("rank", (-90, 0), (100, 50), id=prefix + "_rank", font=24),
                 text("score", (150, 0), (200, 50), id=prefix + "_score", font=24)]
    return collection(name, prefix, members, kids, size=(420, 80), active=False)


def card_list(id, pos, size):
    content = obj("list", [rect((0, 0), (size[0], size[1])),
                           {"type": "VerticalLayoutGroup", "spacing": 6, "childForceExpandHeight": False,
                            "childControlHeight": False, "childControlWidth": False}], id=id + "_list")
    view = obj("Scroll View", [rect(pos, size), {"type": "Image"},
                               {"type": "ScrollRect", "content": id + "_list", "vertical": True,
                                "horizontal": False}], [content], id=id + "_scroll")
    return view


def sound(name, id, sound_name, kind="UISoundPlayer"):
    # Played by the screens' code, never on their own.
    return obj(name, [{"type": kind, "soundName": sound_name, "playTiming": 0}], id=id)


def spawn_points(count, prefix="spawn"):
    points = []
    for i in range(count):
        x, z = (i % 5) * 2.0 - 4.0, (i // 5) * 2.0 - 4.0
        points.append({"name": "Spawn%d" % i, "id": "%s%d" % (prefix, i),
                       "transform": {"position": [x, 0.1, z], "rotation": [0, 180, 0]},
                       "components": [{"type": "SpawnPoint", "spawnId": "%s%d" % (prefix, i)}]})
    return obj("SpawnPoints", [], points)


def floor():
    return {"name": "Floor", "layer": 8, "transform": {"position": [0, -0.5, 0]},
            "components": [{"type": "BoxCollider", "size": [30, 1, 30]}]}


# ---- the matching room -------------------------------------------------------------------------

MATCH_SEATS = 25  # the largest mode's seats


def match_menu():
    members = ["back", "interface", "counter", "start", "recruit", "matchTitle", "matchMsg", "debug_start", "list",
               "mm_scroll", "playerInfo"]
    interface = obj("interface", [rect((0, 0), (1920, 1080))], [
        text("matchTitle", (0, 440), (900, 60), id="matchTitle", font=36),
        # The mode the player is matching for.
        obj("mode", [rect((600, 440), (400, 60)), {"type": "UICollection", "objects": ["mm_modeName"]},
                     {"type": "GameModeDisplay", "ui": "mm_mode"}],
            [text("name", (0, 0), (400, 60), id="mm_modeName", font=30)], id="mm_mode"),
        text("counter", (0, 360), (200, 90), id="counter", font=64),
        text("matchMsg", (0, 290), (600, 50), id="matchMsg"),
        button("start", (760, -440), (300, 100), key="start", id="start"),
        button("recruit", (420, -440), (300, 100), key="recruit", id="recruit"),
        button("debug_start", (760, -320), (300, 80), value="start now", id="debug_start"),
    ], id="interface")
    scroll = card_list("mm", (-620, 0), (460, 800))
    scroll["children"][0]["id"] = "list"
    scroll["components"][2]["content"] = "list"
    children = [
        image("Back", size=(1920, 1080), sprite="match_back"),
        interface,
        scroll,
        player_card("mmCard"),
        button("back", (-840, 460), (160, 80), key="back", id="back"),
        sound("Music", "mm_music", "bgm_match", "TrackSoundPlayer"),
        sound("EntrySe", "mm_entrySe", "select"),
    ]
    children[3]["name"] = "playerInfo"
    children[3]["id"] = "playerInfo"
    screen_comps = canvas("MatchScreen") + [
        {"type": "UICollection", "_key": "systemUI", "objects": members},
        {"type": "MatchingRoom", "systemUI": "root", "trackPlayer": "mm_music", "entrySe": "mm_entrySe"},
        {"type": "MatchMaking"}]
    root = obj("MatchScreen", screen_comps, children, id="root")
    return scene([
        root,
        obj("MatchTimer", [{"type": "MatchTimer"}]),
        obj("IngameActorManager", [{"type": "IngameActorManager",
                                    "spawnPoints": ["spawn%d" % i for i in range(MATCH_SEATS)]}]),
        spawn_points(MATCH_SEATS),
        floor(),
        acquisition_display(),
    ])


# ---- the stage roulette ------------------------------------------------------------------------

def distance_card(name, prefix, pos):
    return collection(name, prefix, [prefix + "_distance", prefix + "_mover"],
                      [text("distance", (0, 0), (300, 60), id=prefix + "_distance", font=32),
                       anim("mover", prefix + "_mover")], pos=pos, size=(360, 80), active=False)


def stage_select_menu():
    members = ["round", "list", "ss_scroll", "stageContent", "stageName", "stageNameShadow", "stageDesc",
               "selectItem", "selectedItem", "selectedInfo", "play", "back", "playerInfo", "playerInfoSimple",
               "playerInfoDistance", "playerInfoBestDistance"]
    panel = collection("snapItem", "snapItem", ["snap_image"], [image("image", (0, 0), (380, 240), id="snap_image")],
                       size=(400, 260))
    carousel = obj("Snap", [rect((0, 120), (1200, 280)), {"type": "SnapCarousel", "content": "snapContent",
                                                          "panelWidth": 400}],
                   [obj("Content", [rect((0, 0), (400, 260))], [panel], id="snapContent")], id="snap")
    content = collection("stageContent", "stageContent", ["sc_start", "sc_fadeOut"],
                         [anim("start", "sc_start"), anim("fadeOut", "sc_fadeOut")], pos=(0, 120), size=(1200, 300),
                         image_bg=False)
    selected = collection("selectedItem", "selectedItem", ["sel_image"],
                          [image("image", (0, 0), (380, 240), id="sel_image")], pos=(0, 120), size=(400, 260))
    scroll = card_list("ss", (-700, -80), (420, 700))
    scroll["name"] = "Scroll Rect"
    scroll["children"][0]["id"] = "list"
    scroll["components"][2]["content"] = "list"
    simple = player_card("ssSimple", "playerInfoSimple", with_score=True, with_frame=True)
    simple["id"] = "playerInfoSimple"
    full = player_card("ssFull", "playerInfo", with_score=True, with_frame=True)
    full["id"] = "playerInfo"
    msg = dialog("ssMsgDlg", "MessageDialog", ["yes", "no"])
    children = [
        image("Back", size=(1920, 1080), sprite="stage_select_back"),
        text("round", (0, 460), (600, 70), id="round", font=44),
        carousel, content,
        image("selectItem", (0, 120), (420, 280), sprite="select_frame", id="selectItem"),
        selected,
        obj("selectedInfo", [rect((0, -200), (1000, 200))], [
            text("stageDesc", (0, -40), (1000, 100), id="stageDesc", font=26)], id="selectedInfo"),
        text("stageNameShadow", (3, -103), (900, 70), id="stageNameShadow", font=44),
        text("stageName", (0, -100), (900, 70), id="stageName", font=44),
        scroll, simple, full,
        distance_card("playerInfoDistance", "playerInfoDistance", (700, 100)),
        distance_card("playerInfoBestDistance", "playerInfoBestDistance", (700, 200)),
        button("play", (760, -440), (300, 100), key="play", id="play"),
        button("back", (-840, 460), (160, 80), key="back", id="back"),
        sound("RollSe", "ss_rollSe", "roulette_start"),
        sound("RollFinishSe", "ss_rollFinishSe", "roulette_hit"),
        sound("Music", "ss_music", "bgm_match", "TrackSoundPlayer"),
        msg,
    ]
    screen_comps = canvas("StageSelectScreen") + [
        {"type": "UICollection", "_key": "systemUI", "objects": members},
        {"type": "MatchMaking"},
        {"type": "StageSelect", "snap": "snap", "snapItem": "snapItem", "systemUI": "root", "msgDlg": "ssMsgDlg",
         "rollSe": "ss_rollSe", "rollFinishSe": "ss_rollFinishSe", "trackBgm": "ss_music"}]
    return scene([obj("StageSelectScreen", screen_comps, children, id="root")])


# ---- the victory stands -------------------------------------------------------------------------

RESULT_PRESENTATION = {
    "PointRace": ["DisplayResult", "OnDisplayPlayers", "DisplaySeasonInfo"],
    "Battle": ["DisplayResult", "DisplaySeasonInfo"],
    "Challenge": ["DisplayResult", "DisplaySeasonInfo"],
    "Single": ["DisplayResult", "OnDone"],
}


def podium(places):
    spots = []
    for i in range(places):
        x = [0, -2.5, 2.5][i] if i < 3 else 0
        y = [1.0, 0.5, 0.3][i] if i < 3 else 0
        spots.append(obj("Place%d" % (i + 1), [], [{"name": "Actor", "template": "actors/ComputerPlayer"}],
                         id="place%d" % (i + 1), active=False))
        spots[-1]["transform"] = {"position": [x, y, 0], "rotation": [0, 180, 0]}
    return obj("Podium", [{"type": "UICollection", "objects": ["place%d" % (i + 1) for i in range(places)]}], spots,
               id="podium")


def reward_counters():
    counter = collection("gem_red", "rw_gem", ["rw_gem_count", "rw_gem_iconPoint"],
                         [text("count", (40, 0), (260, 60), id="rw_gem_count", font=32),
                          obj("iconPoint", [rect((-120, 0), (10, 10))], id="rw_gem_iconPoint")],
                         pos=(700, 300), size=(360, 80))
    ui = obj("Counters", [rect((0, 0), (1920, 1080)), {"type": "UICollection", "objects": ["rw_gem"]}], [counter],
             id="rw_ui")
    return obj("ResultMenuReward", [rect((0, 0), (1920, 1080)),
                                    {"type": "ResultMenuReward", "ui": "rw_ui", "itemCreatePoint": "rw_create",
                                     "seRewardAdd": "getItem",
                                     "adRewardDlgText": {"_csv": "PortenasLoc - UI", "_key": "eventRewardAdMsg"}}],
               [ui, obj("CreatePoint", [rect((0, -200), (10, 10))], id="rw_create")], id="menuReward")


def season_pass():
    """The season pass inside the results: opened from the season panel's next reward, hidden again
    by its own "back". Its collection gets a key of its own so that the results' "systemUI" stays
    the one screen root of that name."""
    return {"name": "seasonProgressMenu", "id": "rs_seasonPass", "template": "ui/SeasonProgressMenu",
            "active": False,
            "components": [{"type": "UICollection", "override": True, "_key": "resultSeasonPass"},
                           {"type": "SeasonProgressMenu", "override": True, "backMethod": "Close",
                            "closeNode": "rs_seasonPass"}]}


def victory_stand(result_type):
    members = ["rs_result", "seasonInfo", "playerInfo", "list", "rs_scroll", "back", "next", "rs_reward", "victory",
               "rs_breakdown"]
    rank = collection("rank", "rs_rank", ["rs_rank_value", "rs_rank_best", "rs_rank_bestAnim"],
                      [text("value", (0, 0), (400, 120), id="rs_rank_value", font=90),
                       text("bestValue", (0, -90), (400, 60), id="rs_rank_best", font=32),
                       anim("best", "rs_rank_bestAnim")], pos=(0, 200), size=(420, 200), image_bg=False)
    point = collection("point", "rs_point", ["rs_point_value"],
                       [text("value", (0, 0), (400, 80), id="rs_point_value", font=48)], pos=(0, 40),
                       size=(420, 90), image_bg=False)
    result = collection("result", "rs_result", ["rs_rank", "rs_point", "rs_winner"],
                        [rank, point, image("winner", (260, 260), (120, 120), sprite="winner_mark", id="rs_winner",
                                            active=False)], pos=(600, 100), size=(600, 500), image_bg=False)
    line = collection("point", "rs_line", ["rs_line_name", "rs_line_value"],
                      [text("name", (-120, 0), (400, 44), id="rs_line_name", font=24),
                       text("value", (200, 0), (200, 44), id="rs_line_value", font=24)], size=(640, 50),
                      image_bg=False)
    breakdown = collection("breakdown", "rs_breakdown", ["rs_bd_content", "rs_line", "rs_bd_back"], [
        obj("Content", [rect((0, 0), (660, 600)),
                        {"type": "VerticalLayoutGroup", "spacing": 4, "childForceExpandHeight": False,
                         "childControlHeight": False, "childControlWidth": False}], [line], id="rs_bd_content"),
        button("back", (0, -340), (200, 70), key="back", id="rs_bd_back")], pos=(0, 0), size=(700, 760),
        active=False)
    scroll = card_list("rs", (-620, -60), (460, 700))
    scroll["children"][0]["id"] = "list"
    scroll["components"][2]["content"] = "list"
    card = player_card("rsCard", with_score=True)
    card["id"] = "playerInfo"
    season = season_panel()
    season["components"][0] = rect((600, -300), (460, 260))
    presentation = [{"target": "root", "component": "ResultMenu", "operation": op}
                    for op in RESULT_PRESENTATION[result_type]]
    # Hidden as a whole until the report to the backend has finished.
    widgets = obj("SystemUI", [fill(), {"type": "UICollection", "_key": "systemUI", "objects": members}], [
        result, season, scroll, card,
        image("victory", (0, 420), (600, 160), sprite="victory_banner", id="victory", active=False),
        button("back", (-840, 460), (160, 80), key="home", id="back"),
        button("next", (760, -440), (300, 100), key="next", id="next"),
        button("reward", (420, -440), (200, 80), key="reward", id="rs_reward"),
        breakdown], id="systemUI")
    children = [
        image("Back", size=(1920, 1080), sprite="result_back"),
        widgets,
        sound("Music", "rs_music", "bgm_result", "TrackSoundPlayer"),
        dialog("rsMsgDlg", "MessageDialog", ["ok"]),
        gift_dialog("rsGiftDlg"),
        obj("RewardInterstitialDlg", [rect((0, 0), (1920, 1080))],
            [{"name": "rewardInterstitialDlg", "id": "rs_rewardDlg", "template": "ui/RewardInterstitialDlg"}]),
        reward_counters(),
    ]
    menu = {"type": "ResultMenu", "resultType": result_type, "actorCollection": "podium", "systemUI": "systemUI",
            "trackPlayer": "rs_music", "messageDlg": "rsMsgDlg", "rewardDlg": "rs_rewardDlg",
            "giftDlg": "rsGiftDlg", "menuReward": "menuReward", "trophyItemId": "Ac3cRw8z",
            "onStart": presentation}
    with_season = "DisplaySeasonInfo" in RESULT_PRESENTATION[result_type]
    if with_season:
        menu["seasonProgressMenu"] = "rs_seasonPass"
    screen_comps = canvas("ResultScreen") + [menu, {"type": "GoogleReview"},
        {"type": "MatchMaking"}]
    places = 3 if result_type == "PointRace" else 1
    objects = [obj("ResultScreen", screen_comps, children, id="root"), podium(places), floor()]
    if with_season:
        objects.append(season_pass())
    return scene(objects)


def main():
    write("scenes/_matchMenu.json", match_menu())
    write("scenes/_stageSelectMenu.json", stage_select_menu())
    for scene_name, kind in [("_victoryStandPoint", "PointRace"), ("_victoryStandBattle", "Battle"),
                             ("_victoryStandChallenge", "Challenge"), ("_victoryStandSingle", "Single")]:
        write("scenes/%s.json" % scene_name, victory_stand(kind))


if __name__ == "__main__":
    main()
