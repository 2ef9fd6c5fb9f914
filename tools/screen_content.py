#!/usr/bin/env python3
"""Writes the title, home and social screens' scenes and UI templates into content/.

The screens are built from a few widget helpers so that every element carries the name its
screen's code looks up and every dialog has the same shape. Run it from anywhere; it rewrites
the files it owns and nothing else:  python3 tools/screen_content.py
"""
import json
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content")


# ---- widgets --------------------------------------------------------------------------------

def rect(pos=(0, 0), size=(100, 100), anchor=None, pivot=None):
    r = {"type": "RectTransform", "anchoredPosition": list(pos), "sizeDelta": list(size)}
    if anchor:
        r["anchorMin"], r["anchorMax"] = list(anchor[0]), list(anchor[1])
    if pivot:
        r["pivot"] = list(pivot)
    return r


def fill():
    return {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}


def loc(key, csv="PortenasLoc - UI"):
    return {"type": "UILocalization", "_csv": csv, "_key": key}


def obj(name, components, children=None, id=None, active=True):
    o = {"name": name}
    if id:
        o["id"] = id
    if not active:
        o["active"] = False
    o["components"] = components
    if children:
        o["children"] = children
    return o


def text(name, pos=(0, 0), size=(400, 60), value="", key=None, id=None, font=30, active=True):
    comps = [rect(pos, size), {"type": "TextLabel", "text": value, "fontSize": font, "alignment": "MiddleCenter",
                               "raycastTarget": False}]
    if key:
        comps.append(loc(key))
    return obj(name, comps, id=id or name, active=active)


def label(key=None, value="", font=30):
    comps = [fill(), {"type": "Text", "text": value, "fontSize": font, "alignment": "MiddleCenter",
                      "raycastTarget": False}]
    if key:
        comps.append(loc(key))
    return obj("Label", comps)


def image(name, pos=(0, 0), size=(100, 100), sprite=None, id=None, active=True, raycast=False, extra=None):
    img = {"type": "Image", "raycastTarget": raycast}
    if sprite:
        img["sprite"] = {"name": sprite, "size": [64, 64]}
    return obj(name, [rect(pos, size), img] + (extra or []), id=id or name, active=active)


def button(name, pos=(0, 0), size=(240, 80), key=None, value="", id=None, active=True, extra=None, children=None):
    comps = [rect(pos, size), {"type": "Image"}, {"type": "UIButton"}] + (extra or [])
    return obj(name, comps, [label(key, value)] + (children or []), id=id or name, active=active)


def toggle(name, group, pos=(0, 0), size=(200, 80), key=None, value="", id=None, on=False, collection=None,
           children=None):
    tid = id or name
    tog = {"type": "UIToggle", "isOn": on, "graphic": tid + "_check"}
    if group:
        tog["group"] = group
    comps = [rect(pos, size), {"type": "Image"}, tog]
    if collection is not None:
        comps.append({"type": "UICollection", "objects": collection})
    kids = [obj("Check", [rect((0, 0), (40, 40)), {"type": "Image", "id": tid + "_check", "raycastTarget": False}]),
            label(key, value)] + (children or [])
    return obj(name, comps, kids, id=tid)


def input_field(name, pos=(0, 0), size=(600, 80), id=None, limit=16, password=False):
    fid = id or name
    field = {"type": "InputField", "characterLimit": limit, "textComponent": fid + "_text"}
    if password:
        field["contentType"] = "Password"
    return obj(name, [rect(pos, size), {"type": "Image"}, field],
               [obj("Text", [fill(), {"type": "Text", "id": fid + "_text", "fontSize": 30, "alignment": "MiddleLeft",
                                      "raycastTarget": False}])], id=fid)


def slider(name, pos=(0, 0), size=(600, 40), value=1.0, id=None):
    return obj(name, [rect(pos, size), {"type": "Image"},
                      {"type": "Slider", "minValue": 0, "maxValue": 1, "value": value}], id=id or name)


def progress(name, pos=(0, 0), size=(800, 30), id=None):
    return obj(name, [rect(pos, size),
                      {"type": "Image", "imageType": "Filled", "fillMethod": "Horizontal", "fillAmount": 0,
                       "raycastTarget": False},
                      {"type": "UIProgressBar"}], id=id or name)


def canvas(name, order=0):
    return [{"type": "RectTransform"}, {"type": "Canvas", "sortingOrder": order},
            {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1920, 1080],
             "matchWidthOrHeight": 0.5},
            {"type": "GraphicRaycaster"}]


def acquisition_display():
    """The queue of acquisition popups: the templates "get" (an item with its icon and count),
    "msg" and "title" (a text), each shown in turn under "Content"."""
    def frame(name, with_icon):
        members = ["acq_%s_name" % name] + (["acq_%s_icon" % name] if with_icon else [])
        kids = [text("name", (0, 0), (800, 80), id="acq_%s_name" % name, font=40)]
        if with_icon:
            kids.append(image("icon", (-420, 0), (80, 80), id="acq_%s_icon" % name))
        return obj(name, [rect((0, 0), (900, 120)), {"type": "Image"}, {"type": "UICollection", "objects": members}],
                   kids, id="acq_" + name, active=False)
    frames = obj("Frames", [rect((0, 300), (900, 200)),
                            {"type": "UICollection", "objects": ["acq_get", "acq_msg", "acq_title"]}],
                 [frame("get", True), frame("msg", False), frame("title", False)], id="acq_frames")
    return obj("AcquisitionDisplay", canvas("AcquisitionDisplay", 80) +
               [{"type": "AcquisitionDisplay", "contentRoot": "acq_content", "itemsUI": "acq_frames"}],
               [frames, obj("Content", [rect((0, 300), (900, 200))], id="acq_content")])


def dialog(id, name, buttons, members=None, toggles=None, toggle_groups=None, width=1100, height=600,
           message_key=None, extra=None, children=None, button_size=(200, 80), component="MessageDialog"):
    """A modal dialog: a dimmed tap screen, a panel with a message, member widgets and a row of
    named buttons. Button ids are prefixed with the dialog's id, so dialogs share names freely."""
    members = members or []
    row = []
    for b in buttons:
        bname, bkey, bextra = (b, b, []) if isinstance(b, str) else (b[0], b[1], b[2] if len(b) > 2 else [])
        row.append(button(bname, (0, 0), button_size, key=bkey, id=id + "_" + bname, extra=bextra))
    msg = {"name": "Message", "id": id + "_message",
           "components": [rect((0, 140), (width - 100, 160)),
                          {"type": "TextLabel", "fontSize": 32, "alignment": "UpperCenter", "raycastTarget": False}]
           + ([loc(message_key)] if message_key else [])}
    panel_children = [msg] + (children or []) + [
        obj("Buttons", [rect((0, -height / 2 + 70), (width - 40, 90)),
                        {"type": "HorizontalLayoutGroup", "spacing": 20, "childAlignment": "MiddleCenter",
                         "childControlWidth": False, "childControlHeight": False,
                         "childForceExpandWidth": False, "childForceExpandHeight": False}], row)]
    comp = {"type": component} if isinstance(component, str) else dict(component)
    if comp["type"] == "MessageDialog":
        comp.update({"messageNames": ["Message"], "objects": [id + "_message"] + members,
                     "buttons": [id + "_" + (b if isinstance(b, str) else b[0]) for b in buttons],
                     "outsideTapToClose": False, "outsideScreen": id + "_tap"})
        if toggles:
            comp["toggles"] = toggles
        if toggle_groups:
            comp["toggleGroups"] = toggle_groups
    root_comps = [fill(), {"type": "Canvas", "overrideSorting": True, "sortingOrder": 100}, {"type": "GraphicRaycaster"},
                  comp] + (extra or [])
    return obj(name, root_comps, [
        obj("TapScreen", [fill(), {"type": "Image", "color": [0, 0, 0, 0.5]}, {"type": "UITapScreen", "id": id + "_tap"}]),
        obj("Panel", [rect((0, 0), (width, height)), {"type": "Image"}], panel_children)], id=id, active=False)


# ---- the player's figure --------------------------------------------------------------------

def floor():
    """The ground under a scene's figure (layer 8 is "Ground")."""
    return {"name": "Floor", "layer": 8, "transform": {"position": [0, -0.5, 0]},
            "components": [{"type": "BoxCollider", "size": [6, 1, 6]}]}


def player_figure(name, id, active=True, **flags):
    """The player's own figure from the actor template: it dresses itself from the player's data
    and idles with the equipped emotes; a menu's figure is off the pad and out of play."""
    controller = {"type": "ActorController", "override": True, "id": id, "isMyself": True, "isControl": False,
                  "standActionType": "Emote"}
    controller.update(flags)
    o = {"name": name, "template": "actors/Player"}
    if not active:
        o["active"] = False
    o["transform"] = {"position": [0, 0.05, 0], "rotation": [0, 180, 0]}
    o["components"] = [controller]
    return o


def screen(name, key, members, children, components=None, order=0):
    comps = canvas(name, order) + [{"type": "UICollection", "_key": key, "objects": members}] + (components or [])
    return obj(name, comps, children, id="root")


def write(path, data):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=1)
        f.write("\n")


def scene(objects):
    return {"objects": objects}


def loader(name, keys, id=None, auto=False):
    return obj(name, [{"type": "SceneLoader", "autoLoad": auto, "loadSceneName": keys}], id=id or name)


def flag(name, entry, id=None):
    return obj(name, [{"type": "GsFlagSender", "entryName": entry}], id=id or name)


LANGS = ["lang_en", "lang_ja", "lang_ch", "lang_ru", "lang_ge", "lang_po", "lang_tu"]


def language_dialog(id="langDlg"):
    group = id + "_group"
    toggles = [toggle(l, group, (0, 0), (130, 70), key=l, id=id + "_" + l) for l in LANGS]
    row = obj("Languages", [rect((0, 20), (1000, 90)), {"type": "ToggleGroup", "id": group},
                            {"type": "HorizontalLayoutGroup", "spacing": 10, "childAlignment": "MiddleCenter",
                             "childControlWidth": False, "childControlHeight": False,
                             "childForceExpandWidth": False, "childForceExpandHeight": False}], toggles)
    return dialog(id, "LanguageDlg", ["close"], toggles=[id + "_" + l for l in LANGS], toggle_groups=[group],
                  message_key="languageTitle", children=[row],
                  extra=[{"type": "LanguageDlg", "messageDlg": id}])


# ---- title ------------------------------------------------------------------------------------

def title_screen():
    members = ["titleImage", "menuRoot", "fadingRoot", "fading", "season", "logo", "loading", "loadingText",
               "loadingSlider", "loadingByte", "version", "userId", "play", "takeover", "finish", "language"]
    menu = obj("menuRoot", [rect((0, -250), (1400, 120))], [
        button("play", (0, 0), (360, 110), key="play"),
        button("takeover", (-480, 0), (300, 90), key="takeoverMenu"),
        button("language", (480, 0), (300, 90), key="language"),
    ], id="menuRoot", active=False)
    loading = obj("loading", [rect((0, -380), (1000, 160))], [
        text("loadingText", (0, 50), (900, 50), key="login..."),
        progress("loadingSlider", (0, 0), (900, 30)),
        text("loadingByte", (0, -50), (600, 50)),
    ], id="loading")
    takeover = dialog("takeOverDlg", "TakeOverDlg", ["register", "takeover", "logout", "deleteAccount", "close"],
                      message_key="accountMenu", width=1300, button_size=(220, 80))
    regist = dialog("registDlg", "RegistDlg", ["enter", "close"], members=["title", "address", "password"],
                    children=[text("title", (0, 230), (900, 60), key="register"),
                              input_field("address", (0, 40), (700, 80), limit=32),
                              input_field("password", (0, -70), (700, 80), limit=32, password=True)])
    message = dialog("messageDlg", "MessageDlg", ["yes", "no", "ok"])
    regal = dialog("regalDlg", "RegalDlg", ["agree", "privacyPolicy", "termsOfservice", "close"],
                   message_key="termsMsg", width=1200, button_size=(250, 80))
    note = dialog("noteDlg", "NoteDlg", ["ok"])
    name = dialog("inputDlg", "InputDlg", ["confirm", "close"], members=["inputName"], message_key="nameEntryMsg",
                  children=[input_field("inputName", (0, 0), (700, 80), limit=12)])
    delete = dialog("deleteDlg", "DeleteDlg",
                    [("yes", "deleteHold", [{"type": "UIButtonLongTap", "longTapTime": 5.0}]), "no"],
                    message_key="deleteAccountConfirm")
    debug = obj("DebugPanel", [rect((760, 380), (360, 300)), {"type": "Image", "color": [0, 0, 0, 0.3]},
                               {"type": "DebugObject"},
                               {"type": "UICollection", "objects": ["backupOfs", "reload", "resetCounter", "hideDebug",
                                                                    "cmTest", "server", "promo", "noMainte"]},
                               {"type": "TitleDebugMenu", "debugUI": "DebugPanel"}], [
        input_field("backupOfs", (0, 120), (320, 44), limit=24),
        button("reload", (-90, 70), (160, 44), value="reload"),
        button("resetCounter", (90, 70), (160, 44), value="reset"),
        button("hideDebug", (-90, 20), (160, 44), value="hide"),
        button("cmTest", (90, 20), (160, 44), value="ad test"),
        obj("server", [rect((0, -30), (320, 44)), {"type": "Image"}, {"type": "UIButton"},
                       {"type": "UICollection", "objects": ["master", "develop"]}],
            [text("master", value="master", size=(300, 40)), text("develop", value="develop", size=(300, 40))],
            id="server"),
        toggle("promo", "", (-90, -90), (160, 44), value="promo"),
        toggle("noMainte", "", (90, -90), (160, 44), value="no mainte"),
    ], id="DebugPanel")
    children = [
        image("titleImage", size=(1920, 1080), sprite="title_back"),
        image("season", (600, 300), (400, 200), sprite="season2_banner"),
        image("logo", (0, 200), (900, 300), sprite="title_logo"),
        menu,
        button("finish", (0, -250), (360, 110), key="finish", active=False),
        loading,
        text("version", (-700, -500), (480, 40), font=24),
        text("userId", (700, -500), (480, 40), font=24),
        image("fadingRoot", size=(1920, 1080), extra=[]),
        image("fading", size=(10, 10)),
        flag("TermsFlag", "agreeTerms"),
        flag("NameFlag", "enteredName"),
        obj("TitleMusic", [{"type": "TrackSoundPlayer", "soundName": "title", "playTiming": 0}], id="music"),
        debug, takeover, regist, message, regal, note, name, delete, language_dialog(),
    ]
    menu_comp = {"type": "TitleMenu", "systemUI": "root", "takeOverDlg": "takeOverDlg", "registDlg": "registDlg",
                 "messageDlg": "messageDlg", "regalDlg": "regalDlg", "noteDlg": "noteDlg", "inputDlg": "inputDlg",
                 "deleteDlg": "deleteDlg", "langDlg": "langDlg", "teamsFlagSender": "TermsFlag",
                 "enteredNameFlagSender": "NameFlag", "trackPlayer": "music"}
    return screen("TitleScreen", "systemUI", members, children, [menu_comp])


def ad_manager():
    def slot(key, unit, ad_type, preload):
        return {"key": key, "adUnitId_ios": "parkparty/ios/" + unit, "adUnitId_android": "parkparty/android/" + unit,
                "adType": ad_type, "autoPreload": preload}
    return obj("AdManager", [{"type": "AdManager", "dontDestroy": True, "adSettings": [
        slot("interstitial", "interstitial", "Interstitial", True),
        slot("reward", "rewarded", "Reward", False),
        slot("rewardInterstitial", "rewarded-interstitial", "RewardedInterstitial", False)]}])


# ---- settings ---------------------------------------------------------------------------------

def setting_screen():
    members = ["bgmSlider", "sfxSlider", "cameraSlider", "chat_on", "chat_off", "nameInput", "flagIcon", "back",
               "nameChange", "review", "contact", "toTitle", "term", "privacy", "license", "langSelect", "flagSelect"]
    name_dlg = dialog("nameDlg", "NameDlg", [("adConfirm", "adConfirm"), "cancel"], members=["inputName"],
                      message_key="nameChangeMsg", children=[input_field("inputName", (0, 0), (700, 80), limit=12,
                                                                         id="nameDlg_inputName")])
    name_dlg["components"][3]["objects"] = ["nameDlg_message", "nameDlg_inputName"]
    note = dialog("noteDlg", "NoteDlg", ["ok"])
    flag_tpl = obj("flag", [rect((0, 0), (90, 60)), {"type": "Image"}, {"type": "UIToggle"}], id="flag")
    flags = obj("FlagSelectDlg", [fill(), {"type": "Canvas", "overrideSorting": True, "sortingOrder": 110},
                                  {"type": "GraphicRaycaster"},
                                  {"type": "UICollection", "objects": ["flag", "Content", "flag_close"]},
                                  {"type": "FlagSelectDlg", "ui": "FlagSelectDlg"}], [
        obj("TapScreen", [fill(), {"type": "Image", "color": [0, 0, 0, 0.5]}]),
        obj("Content", [rect((0, 40), (1000, 500)),
                        {"type": "GridLayoutGroup", "cellSize": [110, 70], "spacing": [10, 10]}], [flag_tpl],
            id="Content"),
        button("close", (0, -340), (240, 80), key="close", id="flag_close"),
    ], id="FlagSelectDlg", active=False)
    flags["components"][3]["objects"] = ["flag", "Content", "flag_close"]
    chat = obj("Chat", [rect((-300, 60), (500, 80)), {"type": "ToggleGroup", "id": "chatGroup"}], [
        toggle("chat_on", "chatGroup", (-120, 0), (220, 70), key="chatOn", on=True),
        toggle("chat_off", "chatGroup", (120, 0), (220, 70), key="chatOff"),
    ])
    children = [
        image("Back", size=(1920, 1080), raycast=True, extra=[]),
        text("nameInput", (-300, 400), (600, 60)),
        image("flagIcon", (100, 400), (90, 60)),
        button("nameChange", (400, 400), (260, 70), key="nameChange"),
        button("flagSelect", (700, 400), (260, 70), key="flagSelect"),
        text("bgmLabel", (-700, 300), (300, 50), key="bgmVolume"), slider("bgmSlider", (-100, 300), (700, 40)),
        text("sfxLabel", (-700, 220), (300, 50), key="sfxVolume"), slider("sfxSlider", (-100, 220), (700, 40)),
        text("cameraLabel", (-700, 140), (300, 50), key="cameraRate"), slider("cameraSlider", (-100, 140), (700, 40)),
        chat,
        button("langSelect", (400, 60), (260, 70), key="language"),
        button("review", (-600, -100), (260, 70), key="review"),
        button("contact", (-300, -100), (260, 70), key="contact"),
        button("term", (0, -100), (260, 70), key="term"),
        button("privacy", (300, -100), (260, 70), key="privacy"),
        button("license", (600, -100), (260, 70), key="license"),
        button("toTitle", (-300, -300), (260, 80), key="toTitle"),
        button("back", (300, -300), (260, 80), key="back"),
        loader("Unloader", ["settingMenu"], id="unloader"),
        name_dlg, note, language_dialog(), flags,
    ]
    menu = {"type": "SettingMenu", "systemUI": "root", "unloader": "unloader", "nameDlg": "nameDlg",
            "noteDlg": "noteDlg", "langDlg": "langDlg", "flagSelectDlg": "FlagSelectDlg"}
    return screen("SettingMenu", "settingUI", members, children, [menu, {"type": "GoogleReview"}], order=50)


# ---- gift popup and mail --------------------------------------------------------------------------

def gift_dialog(id="giftDlg"):
    exchange = obj("exchange", [rect((0, -40), (900, 60)), {"type": "UICollection", "objects": [id + "_exMessage"]}],
                   [text("message", (0, 0), (900, 60), id=id + "_exMessage")], id=id + "_exchange")
    return dialog(id, "GiftDlg", ["ok"], members=[id + "_icon", id + "_star", id + "_exchange"],
                  children=[image("icon", (0, 20), (160, 160), id=id + "_icon"),
                            image("ui_getStarEfc", (0, 20), (200, 200), id=id + "_star", active=False), exchange],
                  extra=[{"type": "GiftDlg", "messageDlg": id}])


def fix_members(d, names):
    """Dialog member lists name objects by their object names; map them to the prefixed ids."""
    comp = d["components"][3]
    comp["objects"] = [comp["objects"][0]] + names
    return d


def mail_dialog():
    note = dialog("mailNoteDlg", "MailNoteDlg", ["gift", "delete", "ok", "no"],
                  members=["mailNoteDlg_picture", "mailNoteDlg_subject", "mailNoteDlg_subjectView"],
                  children=[text("subject", (0, 240), (900, 60), id="mailNoteDlg_subject"),
                            image("subjectView", (0, 240), (920, 64), id="mailNoteDlg_subjectView"),
                            image("picture", (0, -20), (300, 120), id="mailNoteDlg_picture")], width=1200)
    # The member names the code looks up are the objects' names.
    return note


def mail_parts():
    gift = gift_dialog()
    msg = dialog("mailMsgDlg", "MailDeleteDlg", ["yes", "no"])
    note = mail_dialog()
    holder = obj("MailMesssageDlg", [{"type": "MailMesssageDlg", "noteDlg": "mailNoteDlg", "msgDlg": "mailMsgDlg",
                                      "giftDlg": "giftDlg"}], id="MailMesssageDlg")
    return [note, msg, gift, holder]


def mail_screen():
    members = ["back", "info", "mail", "Scroll View", "views", "item", "item_none"]
    item = obj("item", [rect((0, 0), (1200, 110)), {"type": "Image"}, {"type": "UIButton"},
                        {"type": "UIButtonColorChanger"},
                        {"type": "UICollection", "objects": ["item_name", "item_date", "item_new", "item_gift"]}], [
        text("name", (-200, 15), (700, 50), id="item_name"),
        text("date", (-200, -30), (400, 40), id="item_date", font=24),
        image("new", (500, 30), (80, 40), id="item_new", sprite="badge_new"),
        image("gift", (500, -20), (60, 60), id="item_gift", sprite="gift_icon"),
    ], id="item")
    none = text("item_none", (0, 0), (1200, 110), key="mailNone", id="item_none")
    page = obj("Scroll View", [rect((0, -60), (1300, 760)), {"type": "Image", "color": [1, 1, 1, 0.1]},
                               {"type": "UICollection", "objects": ["page_content"]}], [
        obj("content", [rect((0, 0), (1300, 760)),
                        {"type": "VerticalLayoutGroup", "spacing": 10, "childForceExpandHeight": False,
                         "childControlHeight": False, "childControlWidth": False}], id="page_content")],
        id="Scroll View")
    group = obj("Tabs", [rect((0, 400), (700, 90)), {"type": "ToggleGroup", "id": "tabGroup"}], [
        toggle("info", "tabGroup", (-180, 0), (300, 80), key="mailInfo", on=True),
        toggle("mail", "tabGroup", (180, 0), (300, 80), key="mailPersonal"),
    ])
    children = [image("Back", size=(1920, 1080), raycast=True), group,
                obj("views", [rect((0, 0), (1300, 760))], [page], id="views"),
                item, none,
                button("back", (800, 440), (240, 80), key="back"),
                loader("Unloader", ["mailMenu"], id="unloader")] + mail_parts()
    menu = {"type": "MailMenu", "systemUI": "root", "unloader": "unloader", "mailMsgDlg": "MailMesssageDlg"}
    return screen("MailMenu", "mailUI", members, children, [menu], order=50)


# ---- friends ------------------------------------------------------------------------------------

def user_row(prefix, name="userInfoItem", button=True, pos=(0, 0)):
    """A player's row: the same layout in the list and in the card dialog (ids prefixed)."""
    p = prefix + "_"
    state = obj("state", [rect((420, 0), (200, 50)), {"type": "UICollection",
                                                      "objects": [p + "st_friend", p + "st_send", p + "st_recv", p + "st_block"]}],
                [text("friend", (0, 0), (200, 40), key="friend", id=p + "st_friend", font=22, active=False),
                 text("send", (0, 0), (200, 40), key="friend_send", id=p + "st_send", font=22, active=False),
                 text("recv", (0, 0), (200, 40), key="friend_recv", id=p + "st_recv", font=22, active=False),
                 text("block", (0, 0), (200, 40), key="block", id=p + "st_block", font=22, active=False)],
                id=p + "state")
    members = ["name", "icon", "iconFrame", "days", "lifeline", "lv", "flag", "loading", "new", "id", "party", "state"]
    kids = [image("iconFrame", (-520, 0), (100, 100), id=p + "iconFrame"),
            image("icon", (-520, 0), (90, 90), id=p + "icon"),
            text("name", (-200, 20), (420, 50), id=p + "name"),
            text("lv", (-200, -25), (200, 40), id=p + "lv", font=24),
            text("days", (60, -25), (200, 40), id=p + "days", font=24),
            image("lifeline", (60, 20), (30, 30), id=p + "lifeline"),
            image("flag", (140, 20), (60, 40), id=p + "flag"),
            text("loading", (-200, 0), (420, 50), id=p + "loading"),
            image("new", (-600, 40), (60, 30), id=p + "new", sprite="badge_new", active=False),
            text("id", (240, 20), (220, 40), id=p + "id", font=22),
            image("party", (560, 30), (40, 40), id=p + "party", sprite="party_mark", active=False),
            state]
    comps = [rect(pos, (1300, 110)), {"type": "Image"}] + ([{"type": "UIButton"}] if button else []) + [
        {"type": "UICollection", "objects": [p + m for m in members]}]
    return obj(name, comps, kids, id=prefix)


def friend_screen():
    members = ["back", "next", "prev", "reload", "count", "Scroll View", "userInfoItem", "playerInfo", "inputID",
               "toggles"]
    page = obj("Scroll View", [rect((0, -40), (1340, 700)), {"type": "Image", "color": [1, 1, 1, 0.1]},
                               {"type": "ScrollRect", "content": "friend_content", "horizontal": False},
                               {"type": "UICollection", "objects": ["friend_content"]}], [
        obj("content", [rect((0, 0), (1340, 700)),
                        {"type": "VerticalLayoutGroup", "spacing": 8, "childForceExpandHeight": False,
                         "childControlHeight": False, "childControlWidth": False}], id="friend_content")],
        id="Scroll View")
    tabs = []
    for i, (name, key) in enumerate([("played", "playedPlayer"), ("friend", "friend"), ("send", "friend_send"),
                                     ("receive", "friend_recv"), ("block", "block")]):
        marks = [image("new", (90, 30), (50, 30), id="tab_" + name + "_new", sprite="badge_new", active=False)]
        tabs.append(toggle(name, "tabGroup", (-560 + i * 230, 0), (220, 80), key=key, id="tab_" + name,
                           collection=["tab_" + name + "_new"], children=marks, on=(name == "friend")))
    tabs.append(button("input", (600, 0), (160, 80), value="ID", id="tab_input"))
    toggles = obj("toggles", [rect((0, 440), (1600, 90)), {"type": "ToggleGroup", "id": "tabGroup"},
                              {"type": "UICollection", "objects": ["tab_" + n for n in
                                                                   ["played", "friend", "send", "receive", "block",
                                                                    "input"]]}], tabs, id="toggles")
    card = dialog("playerInfo", "playerInfo", ["request", "block", "delete", "invite", "back", "accept", "reject"],
                  members=["card"], children=[user_row("card", button=False, pos=(0, 60))], width=1400,
                  button_size=(170, 80))
    input_id = dialog("inputID", "inputID", ["ok"], message_key="friendIdMsg")
    message = dialog("friendMessageDlg", "MessageDlg", ["yes", "no", "ok"])
    children = [image("Back", size=(1920, 1080), raycast=True), toggles, page, user_row("userInfoItem"),
                button("prev", (-300, -440), (200, 70), value="<"),
                text("count", (0, -440), (200, 60)),
                button("next", (300, -440), (200, 70), value=">"),
                button("reload", (600, -440), (220, 70), key="reload"),
                button("back", (820, -440), (200, 70), key="back"),
                loader("Unloader", ["friendMenu"], id="unloader"),
                card, input_id, message]
    menu = {"type": "FriendMenu", "systemUI": "root", "unloader": "unloader", "messageDlg": "friendMessageDlg",
            "toggles": "toggles"}
    return screen("FriendMenu", "friendUI", members, children, [menu], order=50)


# ---- home ---------------------------------------------------------------------------------------

def mode_select():
    group = "modeGroup"
    toggles = []
    for i, (name, key) in enumerate([("single", "mode_single_name"), ("point", "mode_point_name"), ("battle", "mode_battle_name"),
                                     ("training", "mode_training_name"), ("challenge", "mode_challenge_name")]):
        marks = [image("new", (80, 30), (50, 30), id=name + "_new", sprite="badge_new", active=False)]
        coll = [name + "_new"]
        if name == "battle":
            marks.append(image("lock", (0, 0), (50, 50), id="battle_lock", sprite="lock", active=False))
            coll.append("battle_lock")
        toggles.append(toggle(name, group, (0, 0), (240, 90), key=key, collection=coll, children=marks))
    menu = obj("modeMenu", [rect((0, 0), (1400, 300)), {"type": "Image", "color": [0, 0, 0, 0.6], "raycastTarget": True},
                            {"type": "UICollection", "objects": ["Content", "single", "point", "battle", "training",
                                                                 "challenge", "modeBack"]}], [
        obj("Content", [rect((0, 40), (1340, 100)), {"type": "ToggleGroup", "id": group},
                        {"type": "HorizontalLayoutGroup", "spacing": 20, "childAlignment": "MiddleCenter",
                         "childControlWidth": False, "childControlHeight": False,
                         "childForceExpandWidth": False, "childForceExpandHeight": False}], toggles, id="Content"),
        button("back", (0, -90), (240, 80), key="back", id="modeBack"),
    ], id="modeMenu", active=False)
    mode = obj("GameModeSelect", [rect((0, -120), (1400, 300)),
                                  {"type": "UICollection", "objects": ["modeName", "modeTitle", "modeMenu"]},
                                  {"type": "GameModeSelect", "ui": "GameModeSelect", "modeMenuUI": "modeMenu"}], [
        button("modeTitle", (0, 200), (300, 70), key="modeSelect"),
        text("name", (0, 260), (400, 50), id="modeName", key="mode_point_name"),
        menu,
    ], id="GameModeSelect")
    access_menu = obj("accessMenu", [rect((0, 0), (600, 200)), {"type": "Image", "color": [0, 0, 0, 0.6]},
                                     {"type": "ToggleGroup", "id": "accessGroup"},
                                     {"type": "UICollection", "objects": ["auto", "global", "accessBack"]}], [
        toggle("auto", "accessGroup", (-150, 30), (240, 80), key="accessAuto", on=True, collection=["auto_icon"],
               children=[image("icon", (0, 0), (40, 40), id="auto_icon", sprite="access_auto")]),
        toggle("global", "accessGroup", (150, 30), (240, 80), key="accessGlobal", collection=["global_icon"],
               children=[image("icon", (0, 0), (40, 40), id="global_icon", sprite="access_global")]),
        button("back", (0, -60), (200, 60), key="back", id="accessBack"),
    ], id="accessMenu", active=False)
    access = obj("AccessPointSelect", [rect((-760, 300), (300, 100)),
                                       {"type": "UICollection", "objects": ["accessIcon", "accessMenu"]},
                                       {"type": "AccessPointSelect", "ui": "AccessPointSelect"}], [
        obj("accessIcon", [rect((0, 0), (100, 100)), {"type": "Image"}, {"type": "UIButton"}],
            [image("Icon", (0, 0), (60, 60), sprite="access_auto")], id="accessIcon"),
        access_menu], id="AccessPointSelect")
    return obj("selects", [rect((0, 0), (1920, 1080))], [mode, access], id="selects")


def season_panel():
    objs = ["seasonName", "seasonLv", "seasonPt", "message", "exp", "add", "progressValue", "reward", "rewardNext",
            "ad"]
    return obj("seasonInfo", [rect((-700, -300), (460, 260)), {"type": "Image"}, {"type": "UIButton"},
                              {"type": "SeasonDisplay", "objects": objs}], [
        text("seasonName", (0, 100), (420, 44), font=28),
        text("seasonLv", (-140, 50), (160, 44)),
        text("seasonPt", (80, 50), (280, 44), font=24),
        progress("progressValue", (0, 10), (420, 20)),
        text("message", (0, -30), (420, 40), font=24),
        text("exp", (0, -70), (420, 40), font=24, active=False),
        text("add", (0, -70), (420, 40), font=24, active=False),
        obj("reward", [rect((180, 100), (80, 80)), {"type": "Image"}, {"type": "UICollection", "objects": ["reward_icon"]}],
            [image("icon", (0, 0), (60, 60), id="reward_icon")], id="reward"),
        obj("rewardNext", [rect((0, -110), (420, 50)), {"type": "Image"}, {"type": "UIButton"},
                           {"type": "UICollection", "objects": ["next_icon", "nextLv"]}],
            [image("icon", (-180, 0), (40, 40), id="next_icon"), text("nextLv", (40, 0), (320, 40), font=24)],
            id="rewardNext"),
        button("ad", (180, -70), (100, 50), key="adBonus"),
    ], id="seasonInfo")


def room_notices():
    row = obj("roomNotices", [rect((0, 0), (420, 60)), {"type": "Image"}, {"type": "UIButton"},
                              {"type": "UICollection", "objects": ["room_name", "room_nb"],
                               "sprites": [{"name": "frame_blue", "size": [64, 64]}]}], [
        text("name", (-60, 0), (280, 50), id="room_name", font=24, key="mode_point_name"),
        text("nb", (160, 0), (100, 50), id="room_nb", font=24)], id="roomNotices")
    return obj("RoomNotices", [rect((720, -60), (440, 700)),
                               {"type": "UICollection", "objects": ["roomList", "roomNotices", "roomNoticesBusy"]},
                               {"type": "RoomNoticeDisplay", "systemUI": "RoomNotices"}], [
        obj("roomList", [rect((0, 0), (440, 680)),
                         {"type": "VerticalLayoutGroup", "spacing": 6, "childForceExpandHeight": False,
                          "childControlHeight": False, "childControlWidth": False}], [row], id="roomList"),
        image("roomNoticesBusy", (0, 330), (40, 40), sprite="busy"),
    ], id="RoomNotices")


def badge(name, component):
    return image(name, (90, 30), (36, 36), sprite="badge_notice", active=False, extra=[component])


def home_screen():
    members = ["play", "ready", "cancel", "skin", "emote", "acce", "friend", "seasonInfo", "setting", "coinButton",
               "staminaButton", "user", "mail", "park", "dailyRoulette", "mission", "leaveParty", "entryParty",
               "entryPartyCancel", "party", "entryName", "inviteTime", "playerName", "interface", "access",
               "accessIcon", "selects", "gemButton"]
    mail_badge = image("mailNotice", (100, 30), (36, 36), sprite="badge_notice", active=False)
    mail_badge["components"].append({"type": "MailNoticeDisplay", "image": "mailNotice"})
    friend_badge = image("friendNotice", (100, 30), (36, 36), sprite="badge_notice", active=False)
    friend_badge["components"].append({"type": "FriendNoticeDisplay", "image": "friendNotice"})
    mission_badge = image("missionNotice", (100, 30), (36, 36), sprite="badge_notice", active=False)
    mission_badge["components"].append({"type": "MissionNoticeDisplay", "noticeImage": "missionNotice"})
    roulette_badge = image("rouletteNotice", (100, 30), (36, 36), sprite="badge_notice", active=False)
    roulette_badge["components"].append({"type": "DailyRouletteNoticeDisplay", "noticeImage": "rouletteNotice"})
    # The park's mark stays until the first visit sends its one-time flag.
    park_badge = image("parkNotice", (110, 40), (36, 36), sprite="badge_new", active=False)
    park_badge["components"].append({"type": "FlagNoticeDisplay", "flag": "ParkFlag", "noticeImage": "parkNotice"})

    def showcase_badge(kind):
        b = image(kind + "Notice", (100, 30), (36, 36), sprite="badge_new", active=False)
        b["components"].append({"type": "ShowcaseNoticeDisplay", "showcaseType": kind, "image": kind + "Notice"})
        return b
    interface = obj("interface", [rect((0, 0), (1920, 1080))], [
        button("skin", (-840, 160), (200, 80), key="skin", children=[showcase_badge("skin")]),
        button("emote", (-840, 70), (200, 80), key="emote", children=[showcase_badge("emote")]),
        button("acce", (-840, -20), (200, 80), key="accessory", children=[showcase_badge("acce")]),
        button("friend", (-600, 460), (200, 80), key="friend", children=[friend_badge]),
        button("mail", (-380, 460), (200, 80), key="mail", children=[mail_badge]),
        button("user", (-160, 460), (200, 80), key="ranking"),
        button("mission", (60, 460), (200, 80), key="mission", children=[mission_badge]),
        button("dailyRoulette", (280, 460), (200, 80), key="dailyRoulette", children=[roulette_badge]),
        button("setting", (840, 460), (160, 80), key="setting"),
        obj("coinButton", [rect((500, 460), (200, 80)), {"type": "Image"}, {"type": "UIButton"}],
            [obj("Count", [fill(), {"type": "Text", "fontSize": 28, "alignment": "MiddleCenter", "raycastTarget": False},
                           {"type": "CoinDisplay", "itemType": "Coin"}])], id="coinButton"),
        obj("staminaButton", [rect((680, 380), (160, 60)), {"type": "Image"}, {"type": "UIButton"}],
            [obj("Count", [fill(), {"type": "Text", "fontSize": 24, "alignment": "MiddleCenter", "raycastTarget": False},
                           {"type": "CoinDisplay", "itemType": "Stamina"}])], id="staminaButton"),
        button("park", (440, -440), (240, 100), key="park", children=[park_badge]),
        obj("gemButton", [rect((840, 300), (160, 80)), {"type": "UICollection", "objects": []},
                          {"type": "EventDisplay", "visibleRoot": "gemButtonRoot", "ui": "gemButton"}],
            [button("gem", (0, 0), (160, 80), key="gemEvent", id="gemButtonRoot",
                    extra=[{"type": "GemButtonDisplay", "gemMenuLoader": "gemExchangeLoader"}])], id="gemButton"),
    ], id="interface")
    party = obj("party", [rect((0, 300), (900, 160)), {"type": "Image"}], [
        text("entryName", (0, 40), (860, 60)),
        button("entryParty", (-160, -40), (260, 70), key="join"),
        button("entryPartyCancel", (160, -40), (260, 70), key="cancel"),
    ], id="party", active=False)
    # The access point the player's matches go through and the region the connection reports.
    access = obj("access", [rect((-760, 200), (300, 100)), {"type": "UICollection", "objects": []},
                            {"type": "AccessPointDisplay", "accessViewRoot": "accessView",
                             "images": [{"name": "access_auto", "size": [64, 64]},
                                        {"name": "access_global", "size": [64, 64]}],
                             "icon": "accessViewIcon", "serverNameText": "serverName"}], [
        obj("view", [rect((0, 0), (300, 100))], [
            image("icon", (-110, 0), (60, 60), id="accessViewIcon"),
            text("serverName", (40, 0), (200, 50), id="serverName", font=24),
        ], id="accessView", active=False),
    ], id="access")
    news = mail_parts()
    home_dlg = dialog("homeMessageDlg", "MessageDialog", ["yes", "no", "ok", "one", "two", "cancel"],
                      button_size=(160, 80))
    children = [
        image("Back", size=(1920, 1080), sprite="home_back"),
        text("playerName", (-700, 380), (420, 60)),
        interface,
        season_panel(),
        room_notices(),
        # The shine runs while a party waits for its host's start.
        button("play", (760, -440), (300, 110), key="play",
               children=[image("shine", (0, 0), (300, 110), sprite="shine", id="playShine", active=False)]),
        button("ready", (760, -440), (300, 110), key="ready", active=False),
        button("cancel", (760, -440), (300, 110), key="cancel", id="cancel", active=False),
        button("leaveParty", (100, -440), (260, 90), key="leaveParty", active=False),
        text("inviteTime", (100, -360), (300, 50), active=False),
        party, access,
        mode_select(),
        loader("HomeScenes", ["privateRoom"], id="homeScenes", auto=True),
        loader("CoinStoreLoader", ["coinStoreMenu"], id="coinStoreLoader"),
        loader("SettingLoader", ["settingMenu"], id="settingLoader"),
        loader("FriendLoader", ["friendMenu"], id="friendLoader"),
        loader("RankingLoader", ["rankingMenu"], id="rankingLoader"),
        loader("TutorialLoader", ["tutorial_home"], id="tutorialLoader"),
        loader("MailLoader", ["mailMenu"], id="mailLoader"),
        loader("DailyRouletteLoader", ["rouletteMenu"], id="dailyRouletteLoader"),
        loader("MissionLoader", ["missionMenu"], id="missionLoader"),
        loader("GemExchangeLoader", ["gemExchangeMenu"], id="gemExchangeLoader"),
        flag("TutorialFlag", "tutorial"), flag("ChallengeFlag", "playChallenge"),
        flag("ParkFlag", "playPark"),
        obj("HomeMusic", [{"type": "TrackSoundPlayer", "soundName": "home"}], id="music"),
        home_dlg,
    ] + news
    # The access icon the hub reads is the selector's own.
    hub = {"type": "HomeMenu", "systemUI": "root", "trackPlayer": "music", "sceneLoader": "homeScenes",
           "coinStoreLoader": "coinStoreLoader", "settingLoader": "settingLoader", "friendLoader": "friendLoader",
           "rankingLoader": "rankingLoader", "tutorialLoader": "tutorialLoader", "mailLoader": "mailLoader",
           "dailyRouletteLoader": "dailyRouletteLoader", "missionLoader": "missionLoader",
           "messageDlg": "homeMessageDlg", "flag_tutorial": "TutorialFlag", "flag_playChallenge": "ChallengeFlag",
           "flag_playPark": "ParkFlag", "timeLeftString": {"_csv": "PortenasLoc - UI", "_key": "timeLeft"}}
    return screen("HomeScreen", "systemUI", members, children,
                  [hub, {"type": "NewsViewer", "mailMsgDlg": "MailMesssageDlg"}])


def private_room():
    """The home's room behind its screen: the party's seats and name plates, the party's
    countdown, and the season's top player on his banner."""
    banner_ui = obj("Banner", canvas("Banner", 5) + [
        {"type": "UICollection", "_key": "banner", "objects": ["bannerName", "bannerScore", "bannerFlag", "bannerLabel"]}], [
        text("title", (620, 420), (500, 50), key="bannerTitle", id="bannerTitle", font=26),
        text("label", (520, 360), (160, 70), id="bannerLabel", font=44),
        text("name", (700, 360), (360, 50), id="bannerName"),
        text("score", (700, 310), (360, 44), id="bannerScore", font=26),
        image("flag", (900, 360), (60, 40), id="bannerFlag", active=False),
    ], id="banner")
    banner = obj("BannerDisplay", [{"type": "BannerDisplay", "displayRank": 1, "actor": "bannerActor", "ui": "banner"}],
                 id="bannerDisplay")
    return scene([
        {"name": "TeamCollection", "template": "ui/TeamCollection"},
        obj("PartyTimer", [{"type": "MatchTimer"}], id="partyTimer"),
        # A figure only: never the player's own character, never steered.
        {"name": "BannerActor", "template": "actors/Player", "active": False, "transform": {"position": [4, 0, 3]},
         "components": [{"type": "Rigidbody", "override": True, "isKinematic": True, "useGravity": False},
                        {"type": "ActorController", "override": True, "id": "bannerActor", "isControl": False,
                         "isInstanceTarget": False}]},
        banner_ui, banner,
    ])


def tutorial_screen():
    dlg = dialog("tutorialDlg", "TutorialDlg", ["ok"])
    play = {"type": "MessagePlay", "messageDlg": "tutorialDlg", "autoPlay": True,
            "seqList": [{"msg": {"_csv": "PortenasLoc - Tutorial", "_key": "tutorial_home_1"}},
                        {"msg": {"_csv": "PortenasLoc - Tutorial", "_key": "tutorial_home_2"}}],
            "onComplated": [{"target": "sender", "component": "HomeMenuSender", "operation": "OnTutorialComplated"}]}
    return scene([obj("TutorialHome", canvas("TutorialHome", 60) + [play], [
        dlg,
        obj("Sender", [{"type": "HomeMenuSender", "unloader": "unloader"}], id="sender"),
        loader("Unloader", ["tutorial_home"], id="unloader"),
    ])])


def main():
    write("templates/ui/TitleScreen.json", title_screen())
    write("templates/ui/HomeScreen.json", home_screen())
    write("templates/ui/SettingMenu.json", setting_screen())
    write("templates/ui/MailMenu.json", mail_screen())
    # The title's character is a showpiece: it never takes the local player's place.
    write("scenes/_title.json", scene([
        obj("FirebaseManager", [{"type": "FirebaseManager", "dontDestroy": True}]),
        {"name": "GsManager", "template": "GsManager"}, ad_manager(),
        {"name": "TitleScreen", "template": "ui/TitleScreen",
         "components": [{"type": "TitleMenu", "override": True, "actor": "titleActor"}]},
        floor(), player_figure("TitleActor", "titleActor", active=False, isInstanceTarget=False, pupaMode=True)]))
    write("scenes/_home.json", scene([{"name": "HomeScreen", "template": "ui/HomeScreen"},
                                      obj("AcquisitionDisplay", [{"type": "AcquisitionDisplay"}]),
                                      obj("RoomChecker", [{"type": "RoomChecker"}]),
                                      floor(), player_figure("PlayerFigure", "playerFigure")]))
    write("scenes/_privateRoom.json", private_room())
    write("scenes/_settingMenu.json", scene([{"name": "SettingMenu", "template": "ui/SettingMenu"}]))
    write("scenes/_mailMenu.json", scene([{"name": "MailMenu", "template": "ui/MailMenu"}]))
    write("templates/ui/FriendMenu.json", friend_screen())
    write("scenes/_friendMenu.json", scene([{"name": "FriendMenu", "template": "ui/FriendMenu"}]))
    write("scenes/_tutorial_home.json", tutorial_screen())


if __name__ == "__main__":
    main()
