#!/usr/bin/env python3
"""Writes the in-game interface's scene and UI templates into content/.

The heads-up display (name pointers, chat bubbles, thinking bubbles, access buttons, the
finished-player list), the chat input with its emoji picker, the emote roll, the bag, the toy
shop, and the scene _ingame_mainFrame that puts them beside the action pad. Every element carries the name its code looks up. Run it
from anywhere; it rewrites the files it owns and nothing else:  python3 tools/ingame_content.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screen_content import (acquisition_display, button, canvas, dialog, fill, image, input_field, obj, rect, scene,  # noqa: E402
                            text, toggle, write)

# The emoji set: code points the chat's picker lists and its bubbles enlarge.
EMOJI = [(0x1F600, "smile"), (0x1F602, "laugh"), (0x1F60D, "love"), (0x1F622, "cry"), (0x1F621, "angry"),
         (0x1F44D, "good"), (0x1F44F, "clap"), (0x1F389, "party"), (0x2764, "heart"), (0x2B50, "star"),
         (0x1F3C6, "trophy"), (0x1F3A2, "coaster")]


def collection(members, key=None):
    c = {"type": "UICollection", "objects": members}
    if key:
        c["_key"] = key
    return c


def marker(point="Upper", drop="Disable", offset=(0, 40)):
    return {"type": "TargetToScreenPositioner", "displayPoint": point, "targetDropAction": drop,
            "viewOffset": list(offset), "visibleDistance": {"_minValue": 14, "_maxValue": 15}}


def name_pointer():
    p = "ptr"
    return obj("NamePointer", [rect((0, 0), (240, 60)), marker(),
                               collection([p + "_name", p + "_shadow", p + "_mark", p + "_crown", p + "_clear",
                                           p + "_hidden"])], [
        text("shadow", (2, -2), (240, 50), id=p + "_shadow", font=26),
        text("name", (0, 0), (240, 50), id=p + "_name", font=26),
        image("mark", (0, 0), (40, 40), id=p + "_mark", active=False),
        image("crown", (0, 40), (48, 40), id=p + "_crown", active=False),
        image("clear", (0, 40), (48, 40), id=p + "_clear", active=False),
        obj("hidden", [rect((0, 0), (240, 60))], id=p + "_hidden", active=False),
    ], id="pointerPrefab", active=False)


def chat_bubble(name, id, msg=True):
    members = [id + "_msg"] if msg else []
    kids = [text("msg", (0, 0), (360, 90), id=id + "_msg", font=26)] if msg else [
        image("dots", (0, 0), (80, 40), id=id + "_dots")]
    return obj(name, [rect((0, 0), (380, 110)), {"type": "Image"}, marker(offset=(0, 90)), collection(members)],
               kids, id=id, active=False)


def access_button():
    return obj("AccessButton", [rect((0, 0), (120, 120)), marker(point="Center", offset=(0, 60)),
                                collection(["acc_icon"])], [
        obj("button", [rect((0, 0), (120, 120)), {"type": "Image"}, {"type": "UIButton"}],
            [image("icon", (0, 0), (96, 96), id="acc_icon")]),
    ], id="accessPrefab", active=False)


def rank_row(name, id, live):
    value = ("coinCount", "<size=22>x </size>0") if live else ("score", "0<size=22> pt</size>")
    return obj(name, [rect((0, 0), (420, 64)), collection(
        [id + "_rank", id + "_name", id + "_icon", id + "_frame", id + "_" + value[0]])], [
        image("frame", (0, 0), (420, 64), id=id + "_frame"),
        text("rank", (-170, 0), (70, 60), id=id + "_rank", font=28),
        image("icon", (-105, 0), (56, 56), id=id + "_icon"),
        text("name", (20, 0), (180, 60), id=id + "_name", font=24),
        text(value[0], (160, 0), (110, 60), value=value[1], id=id + "_" + value[0], font=24),
    ], id=id, active=False)


def hud():
    """IngameUI with its holders and templates, and the "infoUI" collection of standings."""
    info = obj("info", [fill(), collection(["clearList", "clearPlayer", "coinLive"], key="infoUI")], [
        obj("clearList", [rect((-700, 200), (440, 520), anchor=((0.5, 0.5), (0.5, 0.5))),
                          {"type": "VerticalLayoutGroup", "spacing": 4, "childAlignment": "UpperCenter",
                           "childControlWidth": False, "childControlHeight": False,
                           "childForceExpandWidth": False, "childForceExpandHeight": False}], id="clearList"),
        rank_row("clearPlayer", "clearPlayer", False),
        rank_row("coinLive", "coinLive", True),
    ])
    return obj("IngameHud", [fill(), {"type": "IngameUI", "pointerPrefab": "pointerPrefab", "chatPrefab": "chatPrefab",
                                      "chatThinkingPrefab": "thinkingPrefab", "accessPrefab": "accessPrefab",
                                      "pointHolder": "pointHolder", "consoleHolder": "consoleHolder"}], [
        obj("pointHolder", [fill()], id="pointHolder"),
        obj("consoleHolder", [fill()], id="consoleHolder"),
        info,
        obj("templates", [fill()], [
            name_pointer(),
            chat_bubble("chatBubble", "chatPrefab"),
            chat_bubble("chatThinking", "thinkingPrefab", msg=False),
            access_button(),
        ]),
    ])


def emoji_picker():
    row = obj("emoji", [rect((0, 0), (80, 80)), {"type": "Image"}, {"type": "UIButton"}, collection(["emo_text"])],
              [text("text", (0, 0), (80, 80), id="emo_text", font=40)], id="emojiRow")
    grid = obj("Content", [rect((0, 0), (560, 260)),
                           {"type": "GridLayoutGroup", "cellSize": [80, 80], "spacing": [8, 8]}], id="emojiContent")
    return obj("emojiDlg", [rect((0, -40), (600, 300)), {"type": "Image"},
                            {"type": "EmojiSelectDlg", "ui": "emojiDlg"}, collection(["emojiRow", "emojiContent"])],
               [grid, row], id="emojiDlg")


def history_panel():
    row = obj("comment", [rect((0, 0), (860, 90)), collection(["cm_msg", "cm_name", "cm_icon"])], [
        image("icon", (-390, 0), (64, 64), id="cm_icon"),
        text("name", (40, 22), (760, 36), id="cm_name", font=22),
        text("msg", (40, -18), (760, 44), id="cm_msg", font=26),
    ], id="comment")
    content = obj("Content", [rect((0, 0), (880, 0), anchor=((0, 1), (1, 1)), pivot=(0.5, 1)),
                              {"type": "VerticalLayoutGroup", "spacing": 6, "childAlignment": "UpperCenter",
                               "childControlWidth": False, "childControlHeight": False,
                               "childForceExpandWidth": False, "childForceExpandHeight": False},
                              {"type": "ContentSizeFitter", "verticalFit": "PreferredSize"}], id="histContent")
    view = obj("Scroll View", [rect((0, 0), (900, 300)), {"type": "Image"},
                               {"type": "ScrollRect", "content": "histContent", "horizontal": False}],
               [content], id="histScroll")
    # The history of other players' lines hides for a player who turned chat off.
    return obj("history", [rect((0, 220), (900, 300)), collection(["comment", "histContent", "histScroll"]),
                           {"type": "ChatDisplay"}],
               [view, row], id="history")


def chat_dialog():
    chat_input = input_field("input", (0, -200), (860, 90), id="chat_input", limit=60)
    # Marks the field for the platform's on-screen keyboard.
    chat_input["components"].append({"type": "SteamInputField"})
    d = dialog("chat", "InputChatDlg", [("send", "chat_send"), ("emoji", "chat_emoji"), "back"],
               members=["chat_input", "history", "emojiDlg"], width=1000, height=760, message_key="chat_title",
               extra=[{"type": "InputChatDlg", "dlg": "chat"}],
               children=[chat_input, history_panel(), emoji_picker()])
    return d


def emote_roll():
    row = obj("emote", [rect((0, 0), (260, 80)), {"type": "Image"}, {"type": "UIButton"}, collection(["er_name"])],
              [text("name", (0, 0), (240, 70), id="er_name", font=28)], id="emoteRow")
    grid = obj("Content", [rect((0, 20), (840, 360)),
                           {"type": "GridLayoutGroup", "cellSize": [260, 80], "spacing": [12, 12]}], id="emoteContent")
    return dialog("emote", "EmoteRollDlg", ["back"], members=["emoteContent", "emoteRow"], width=900, height=560,
                  extra=[{"type": "EmoteSelectDlg", "emoteRollDlg": "emote"}], children=[grid, row])


def scroll_list(prefix, cell, size=(840, 420), pos=(0, -10)):
    """A vertical scroll view with its "Content" grid; the row template sits beside it."""
    content = obj("Content", [rect((0, 0), (size[0], 0), anchor=((0, 1), (1, 1)), pivot=(0.5, 1)),
                              {"type": "GridLayoutGroup", "cellSize": list(cell), "spacing": [12, 12]},
                              {"type": "ContentSizeFitter", "verticalFit": "PreferredSize"}], id=prefix + "Content")
    return obj("Scroll View", [rect(pos, size), {"type": "Image"},
                               {"type": "ScrollRect", "content": prefix + "Content", "horizontal": False}],
               [content], id=prefix + "Scroll")


def bag_dialog():
    """BagMenuDlg: three tabs (all, toy, food), the rows of held toys, an "empty" note."""
    tabs = [toggle(name, "bagTabGroup", (x, 0), (200, 70), key=key, id="bagTab_" + name, on=name == "all",
                   collection=["bagTab_" + name + "_select"],
                   children=[image("select", (0, -40), (180, 8), id="bagTab_" + name + "_select",
                                   active=name == "all")])
            for name, key, x in (("all", "all", -220), ("toy", "toy", 0), ("food", "bag_food", 220))]
    row = obj("item", [rect((0, 0), (260, 120)), {"type": "Image"}, {"type": "UIButton"},
                       collection(["bagItem_name", "bagItem_icon", "bagItem_value"])], [
        image("icon", (-80, 0), (80, 80), id="bagItem_icon"),
        text("name", (40, 20), (160, 40), id="bagItem_name", font=22),
        text("bagValue", (40, -25), (160, 40), value="0", id="bagItem_value", font=24),
    ], id="bagItem", active=False)
    empty = obj("empty", [rect((0, 0), (600, 80)), {"type": "UIToggle", "isOn": True, "graphic": "bagEmpty_text"}], [
        obj("Text", [fill(), {"type": "TextLabel", "id": "bagEmpty_text", "fontSize": 28, "alignment": "MiddleCenter",
                              "raycastTarget": False}, {"type": "UILocalization", "_csv": "PortenasLoc - UI",
                                                        "_key": "bag_empty"}])], id="bagEmpty")
    buttons = obj("buttons", [rect((0, -300), (900, 90)), collection(["bagClose"])], [
        button("close", (0, 0), (220, 80), key="close", id="bagClose")], id="bagButtons")
    tab_row = obj("tabs", [rect((0, 230), (700, 80)), {"type": "ToggleGroup", "id": "bagTabGroup"},
                           collection(["bagTab_all", "bagTab_toy", "bagTab_food"])], tabs, id="bagTabs")
    members = ["bagButtons", "bagTabs", "bagScroll", "bagContent", "bagItem", "bagEmpty"]
    return obj("BagMenuDlg", [fill(), {"type": "Canvas", "overrideSorting": True, "sortingOrder": 100},
                              {"type": "GraphicRaycaster"}, collection(members),
                              {"type": "BagMenuDlg", "ui": "bagDlg", "dontUseSe": "cancel"}], [
        obj("TapScreen", [fill(), {"type": "Image", "color": [0, 0, 0, 0.5]}]),
        obj("Panel", [rect((0, 0), (960, 720)), {"type": "Image"}], [
            text("title", (0, 310), (600, 60), key="bag_title", font=34),
            tab_row, scroll_list("bag", (260, 120)), row, empty, buttons]),
    ], id="bagDlg", active=False)


def shop_dialog():
    """ShopMenuDlg: the toy showcases' rows with price, sold-out and in-bag marks, the tip count."""
    row = obj("item", [rect((0, 0), (260, 200)), {"type": "Image"}, {"type": "UIButton"},
                       collection(["shopItem_name", "shopItem_icon", "shopItem_price", "shopItem_sold",
                                   "shopItem_bag", "shopItem_value"])], [
        image("icon", (0, 30), (100, 100), id="shopItem_icon"),
        text("name", (0, -40), (240, 40), id="shopItem_name", font=22),
        text("price", (0, -80), (240, 40), id="shopItem_price", font=24),
        text("sold", (0, 30), (240, 60), key="shop_sold", id="shopItem_sold", font=30, active=False),
        obj("bag", [rect((90, 80), (70, 40)), {"type": "Image"}], [
            text("bagValue", (0, 0), (70, 40), value="0", id="shopItem_value", font=22)], id="shopItem_bag",
            active=False),
    ], id="shopItem", active=False)
    members = ["shopContent", "shopItem", "shopTip", "shopClose"]
    return obj("ShopMenuDlg", [fill(), {"type": "Canvas", "overrideSorting": True, "sortingOrder": 100},
                               {"type": "GraphicRaycaster"}, collection(members),
                               {"type": "ShopMenuDlg", "ui": "shopDlg", "purchaseDlgLoader": "shopPurchaseLoader"},
                               {"type": "SceneLoader", "id": "shopPurchaseLoader", "autoLoad": False,
                                "loadSceneName": ["purchaseDialog"]}], [
        obj("TapScreen", [fill(), {"type": "Image", "color": [0, 0, 0, 0.5]}]),
        obj("Panel", [rect((0, 0), (960, 720)), {"type": "Image"}], [
            text("title", (0, 310), (600, 60), key="shop_title", font=34),
            text("tip", (300, 310), (260, 60), id="shopTip", font=28),
            scroll_list("shop", (260, 200), size=(840, 520), pos=(0, -40)), row,
            button("close", (380, 310), (160, 70), key="close", id="shopClose")]),
    ], id="shopDlg", active=False)


def mission_list():
    """MissionDisplay: one row per in-stage mission (name, icon, done mark and its "doneFire" fade
    in), and the button that brings hidden rows back."""
    row = obj("missionRow", [rect((0, 0), (420, 70)), {"type": "Image"},
                             collection(["mission_name", "mission_icon", "mission_done"]),
                             {"type": "DoAnimation", "tag": "doneFire", "isAutoPlay": False,
                              "sequences": ["mission_doneFade"]},
                             {"type": "DoActionToFade", "id": "mission_doneFade", "target": "mission_done",
                              "endValue": 1, "duration": 0.3}], [
        image("icon", (-170, 0), (56, 56), id="mission_icon"),
        text("name", (30, 0), (320, 60), id="mission_name", font=24),
        image("done", (170, 0), (48, 48), sprite="mark_check", id="mission_done", active=False),
    ], id="missionRow", active=False)
    content = obj("missionContent", [rect((-700, -60), (440, 300)),
                                     {"type": "VerticalLayoutGroup", "spacing": 6, "childAlignment": "UpperCenter",
                                      "childControlWidth": False, "childControlHeight": False,
                                      "childForceExpandWidth": False, "childForceExpandHeight": False}],
                  id="missionContent")
    return obj("MissionDisplay", [fill(), {"type": "MissionDisplay", "contentRoot": "missionContent",
                                           "contentUI": "missionRow", "missionBtn": "missionBtn"}], [
        content, row,
        button("missionBtn", (-860, 60), (120, 70), key="mission", id="missionBtn", active=False),
    ])


def emoji_set():
    return obj("EmojiSet", [{"type": "TextSpriteAsset", "spriteCharacterTable": [
        {"unicode": cp, "name": n} for cp, n in EMOJI]}])


def main_frame():
    return scene([
        # The input record the pad and the keyboard feed, for the stage's local actor.
        obj("InputManager", [{"type": "InputManager"}]),
        obj("InputCtrlDefaults", [{"type": "InputCtrlDefaults"}]),
        emoji_set(),
        # The item, message and title popups of the consoles, treasure boxes, tag mode, bag and shop.
        acquisition_display(),
        obj("IngameCanvas", canvas("IngameCanvas", order=10), [
            {"name": "IngameHud", "template": "ui/IngameHud",
             "components": [{"type": "IngameUI", "override": True, "shopDlg": "shopDlg"}]},
            mission_list(),
            {"name": "InputChatDlg", "id": "chatDlg", "template": "ui/InputChatDlg"},
            {"name": "EmoteRollDlg", "id": "emoteDlg", "template": "ui/EmoteRollDlg"},
            {"name": "BagMenuDlg", "id": "bagDlg", "template": "ui/BagMenuDlg"},
            {"name": "ShopMenuDlg", "id": "shopDlg", "template": "ui/ShopMenuDlg"},
            {"name": "ActorActionUI", "template": "ui/ActorActionUI",
             "components": [{"type": "ActorActionUI", "override": True, "chatDlg": "chatDlg", "emoteDlg": "emoteDlg",
                             "bagDlg": "bagDlg", "pauseLoader": "pauseLoader"}]},
            # The single-player modes' pause, over the stage.
            obj("PauseLoader", [{"type": "SceneLoader", "autoLoad": False, "loadSceneName": ["ingame_pause"]}],
                id="pauseLoader"),
        ]),
    ])


def main():
    write("templates/ui/IngameHud.json", hud())
    write("templates/ui/InputChatDlg.json", chat_dialog())
    write("templates/ui/EmoteRollDlg.json", emote_roll())
    write("templates/ui/BagMenuDlg.json", bag_dialog())
    write("templates/ui/ShopMenuDlg.json", shop_dialog())
    write("scenes/_ingame_mainFrame.json", main_frame())


if __name__ == "__main__":
    main()
