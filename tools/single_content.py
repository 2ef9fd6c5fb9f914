#!/usr/bin/env python3
"""Writes the single-play screens' scenes and their level dialog template into content/.

Uses the widget helpers of screen_content.py, so the elements carry the names the screens' code
looks up. Run it from anywhere; it rewrites the files it owns and nothing else:
    python3 tools/single_content.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screen_content import (button, canvas, dialog, fill, image, loader, obj, rect, scene, text, write)  # noqa: E402


def collection(members):
    return {"type": "UICollection", "objects": members}


def stars(prefix, pos, size=(300, 90), buttons=False):
    """The three-star widget: "1", "2", "3", each with "on" and "off"."""
    kids = []
    for i in (1, 2, 3):
        sid = "%s_star%d" % (prefix, i)
        comps = [rect(((i - 2) * 100, 0), (90, 90))] + ([{"type": "Image"}, {"type": "UIButton"}] if buttons else [])
        comps.append(collection([sid + "_on", sid + "_off"]))
        kids.append(obj(str(i), comps, [image("on", (0, 0), (80, 80), sprite="star_on", id=sid + "_on", active=False),
                                        image("off", (0, 0), (80, 80), sprite="star_off", id=sid + "_off")], id=sid))
    return obj("stars", [rect(pos, size), collection([prefix + "_star%d" % i for i in (1, 2, 3)]),
                         {"type": "StarDisplay", "ui": prefix + "_stars"}], kids, id=prefix + "_stars")


def time_value(name, id, pos, label_key):
    return obj(name, [rect(pos, (500, 60)), collection([id + "_value"])],
               [text("label", (-150, 0), (200, 60), key=label_key, id=id + "_label"),
                text("value", (100, 0), (300, 60), id=id + "_value")], id=id)


def reward_icon(id, pos=(0, 20), size=(120, 120)):
    return obj("icon", [rect(pos, size), collection([id + "_coin", id + "_picture"])],
               [image("coin", (0, 0), size, sprite="icon_coin", id=id + "_coin", active=False),
                image("picture", (0, 0), size, id=id + "_picture", active=False)], id=id)


# ---- the level dialog ----

def level_dialog():
    headers = []
    for h in ("none", "clear", "complate", "failed"):
        hid = "hdr_" + h
        headers.append(obj(h, [rect((0, 0), (900, 90)), collection([hid + "_levelName"])],
                           ([text("result", (0, 60), (600, 50), key="single_" + h, id=hid + "_title")] if h != "none" else [])
                           + [text("levelName", (0, 0), (900, 70), id=hid + "_levelName", font=44)],
                           id=hid, active=h == "none"))
    header = obj("header", [rect((0, 330), (900, 100)), collection(["hdr_" + h for h in ("none", "clear", "complate", "failed")])],
                 headers, id="dlg_header")
    data = obj("data", [rect((0, 80), (900, 200)), collection(["data_noPlay", "data_played", "data_play"])], [
        text("noPlay", (0, 0), (600, 60), key="single_noPlay", id="data_noPlay"),
        obj("played", [rect((0, 0), (900, 200)), collection(["played_best"])],
            [time_value("best", "played_best", (0, 0), "single_best")], id="data_played", active=False),
        obj("play", [rect((0, 0), (900, 200)), collection(["play_now", "play_best"])],
            [time_value("now", "play_now", (0, 40), "single_now"),
             time_value("best", "play_best", (0, -40), "single_best")], id="data_play", active=False),
    ], id="dlg_data")
    reward = obj("reward", [rect((260, -110), (220, 180)), {"type": "Image"}, {"type": "UIButton"},
                            collection(["dlg_reward_icon", "dlg_reward_count", "dlg_reward_done"])], [
        reward_icon("dlg_reward_icon"),
        text("count", (0, -60), (200, 50), id="dlg_reward_count"),
        image("done", (0, 0), (160, 160), sprite="mark_done", id="dlg_reward_done", active=False),
    ], id="dlg_reward")
    row = [button(b, (0, 0), (220, 90), key=k, id="dlg_" + b, active=False)
           for b, k in (("play", "play"), ("retry", "retry"), ("retire", "single_retire"), ("next", "single_next"),
                        ("continue", "single_continue"))]
    buttons = obj("buttons", [rect((0, -330), (1200, 100)),
                              {"type": "HorizontalLayoutGroup", "spacing": 20, "childAlignment": "MiddleCenter",
                               "childControlWidth": False, "childControlHeight": False,
                               "childForceExpandWidth": False, "childForceExpandHeight": False},
                              collection(["dlg_" + b for b in ("play", "retry", "retire", "next", "continue")])],
                  row, id="dlg_buttons")
    sections = ("star1", "star2", "star3", "reward", "description")
    help_dlg = dialog("dlg_help", "help", ["ok"], members=["help_" + s for s in sections], width=1000, height=500,
                      children=[text(s, (0, 40), (900, 200), key="single_help_" + s, id="help_" + s, active=False)
                                for s in sections])
    help_dlg["components"][1]["sortingOrder"] = 120
    members = ["dlg_header", "dlg_stars", "dlg_data", "dlg_reward", "dlg_buttons", "dlg_back", "dlg_back2",
               "dlg_descBtn", "dlg_clearEffect", "dlg_help"]
    return obj("PlayLevelDlg", [fill(), {"type": "Canvas", "overrideSorting": True, "sortingOrder": 50},
                                {"type": "GraphicRaycaster"}, collection(members),
                                {"type": "PlayLevelDlg", "ui": "dlg_root"}, {"type": "MatchMaking"}], [
        obj("Shade", [fill(), {"type": "Image", "color": [0, 0, 0, 0.5]}]),
        obj("Panel", [rect((0, 0), (1300, 860)), {"type": "Image"}], [
            header, stars("dlg", (0, 210), buttons=True), data, reward,
            button("descBtn", (-260, -110), (220, 90), key="single_help", id="dlg_descBtn"),
            image("clearEffect", (0, 210), (500, 160), sprite="effect_clear", id="dlg_clearEffect", active=False),
            buttons,
            button("back", (-540, 360), (180, 80), key="back", id="dlg_back", active=False),
            button("back2", (-540, 360), (180, 80), key="back", id="dlg_back2", active=False),
        ]),
        help_dlg,
    ], id="dlg_root")


# ---- the level list ----

def level_item():
    return obj("levelItem", [rect((0, 0), (240, 200)), {"type": "Image"}, {"type": "UIButton"},
                             collection(["item_name", "item_stars", "item_time", "item_image", "item_lock"])], [
        image("image", (0, 20), (220, 120), id="item_image"),
        text("name", (0, 60), (200, 60), id="item_name", font=40),
        stars("item", (0, -30), (300, 60)),
        text("time", (0, -80), (220, 40), id="item_time", font=24, active=False),
        image("lock", (0, 0), (120, 120), sprite="mark_lock", id="item_lock"),
    ], id="item_root")


def stage_rewards():
    kids, members = [], []
    for i, target in enumerate((20, 45)):
        rid = "reward%d" % target
        kids.append(obj(rid, [rect((200 + 300 * i, 0), (200, 160)), {"type": "Image"}, {"type": "UIButton"},
                              collection([rid + "_done", rid + "_lock", rid + "_effect", rid + "_icon"])], [
            image("effect", (0, 0), (200, 160), sprite="effect_shine", id=rid + "_effect", active=False),
            reward_icon(rid + "_icon", (0, 10), (110, 110)),
            image("lock", (0, 0), (80, 80), sprite="mark_lock", id=rid + "_lock"),
            image("done", (0, 0), (120, 120), sprite="mark_done", id=rid + "_done", active=False),
        ], id=rid))
        sid = "star%d" % target
        kids.append(obj(sid, [rect((-500 + 400 * i, 60), (80, 80)), collection([sid + "_on", sid + "_off"])],
                        [image("on", (0, 0), (70, 70), sprite="star_on", id=sid + "_on", active=False),
                         image("off", (0, 0), (70, 70), sprite="star_off", id=sid + "_off")], id=sid))
        members += [rid, sid]
    kids.append(obj("parcentage", [rect((-300, 0), (600, 30)),
                                   {"type": "Image", "imageType": "Filled", "fillMethod": "Horizontal", "fillAmount": 0,
                                    "raycastTarget": False}, {"type": "UIProgressBar"}], id="rewards_bar"))
    kids.append(text("starCount", (-300, -50), (300, 50), id="rewards_starCount"))
    members += ["rewards_bar", "rewards_starCount"]
    return obj("stageRewards", [rect((0, -330), (1500, 180)), collection(members)], kids, id="stageRewards")


def select_screen():
    page = obj("levelListItem", [rect((0, 0), (1500, 600)), collection(["page_levelList"])], [
        obj("levelList", [rect((0, 0), (1500, 600)),
                          {"type": "GridLayoutGroup", "cellSize": [260, 200], "spacing": [20, 20],
                           "constraint": "FixedColumnCount", "constraintCount": 5, "childAlignment": "MiddleCenter"}],
            [level_item()], id="page_levelList"),
    ], id="levelListItem")
    members = ["back", "title", "lock", "unlock", "next", "prev", "levelRoot", "levelListItem", "item_root", "pagination",
               "pageToggle", "stageRewards", "levelDlg"]
    toggle = obj("pageToggle", [rect((0, 0), (160, 60)), {"type": "Image"}, collection(["toggle_num", "toggle_new"])],
                 [text("num", (0, 0), (160, 60), id="toggle_num", font=26),
                  image("new", (70, 25), (30, 30), sprite="mark_new", id="toggle_new")], id="pageToggle")
    comps = canvas("SingleSelectMenu", 10) + [
        {"type": "UICollection", "_key": "systemUI", "objects": members},
        {"type": "SingleSelectMenu", "systemUI": "root", "trackBgm": "music", "messageDlg": "messageDlg",
         "giftDlg": "giftDlg", "purchaseSe": "purchaseSe", "levelDlg": "levelDlg"}]
    return obj("SingleSelectMenu", comps, [
        button("back", (-860, 470), (160, 90), key="back"),
        text("title", (0, 470), (600, 80), font=44),
        button("lock", (-840, -470), (180, 80), value="Lock", extra=[{"type": "DebugObject"}]),
        button("unlock", (-640, -470), (180, 80), value="Unlock", extra=[{"type": "DebugObject"}]),
        button("next", (880, 60), (100, 160), value=">"),
        button("prev", (-880, 60), (100, 160), value="<"),
        obj("levelRoot", [rect((0, 90), (1500, 600)), {"type": "SnapCarousel", "content": "levelContent", "panelWidth": 1500}],
            [obj("content", [rect((0, 0), (1500, 600))], id="levelContent"), page], id="levelRoot"),
        obj("pagination", [rect((0, -230), (800, 60)),
                           {"type": "HorizontalLayoutGroup", "spacing": 10, "childAlignment": "MiddleCenter",
                            "childControlWidth": False, "childControlHeight": False,
                            "childForceExpandWidth": False, "childForceExpandHeight": False}], [toggle], id="pagination"),
        stage_rewards(),
        {"name": "levelDlg", "id": "levelDlg", "template": "ui/PlayLevelDlg", "active": False},
        dialog("messageDlg", "MessageDialog", ["ok"]),
        {"name": "giftDlg", "id": "giftDialog", "template": "ui/ShopDialog", "active": False},
        obj("GiftDlg", [{"type": "GiftDlg", "id": "giftDlg", "messageDlg": "giftDialog"}]),
        obj("Music", [{"type": "TrackSoundPlayer", "id": "music", "soundName": "bgm_home", "playTiming": "None"}]),
        obj("PurchaseSe", [{"type": "UISoundPlayer", "id": "purchaseSe", "soundName": "purchase", "playTiming": "None"}]),
    ], id="root")


def result_screen():
    comps = canvas("SingleResultMenu", 40) + [
        {"type": "SingleResultMenu", "levelDlg": "levelDlg", "buttonDelayTime": 1.0, "bgmTrack": "music",
         "unloader": "unloader"}]
    return obj("SingleResultMenu", comps, [
        {"name": "levelDlg", "id": "levelDlg", "template": "ui/PlayLevelDlg"},
        obj("Music", [{"type": "TrackSoundPlayer", "id": "music", "soundName": "bgm_result", "playTiming": "None"}]),
        loader("Unloader", ["singleResultMenu"], id="unloader"),
    ], id="root")


def main():
    write("templates/ui/PlayLevelDlg.json", level_dialog())
    write("scenes/_singleSelectMenu.json", scene([select_screen()]))
    write("scenes/_singleResultMenu.json", scene([result_screen()]))


if __name__ == "__main__":
    main()
