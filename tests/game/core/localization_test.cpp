// The localisation service, its tables and LocalizationString, on small fixture tables
// (tests/fixtures/game_core/content) and on the game's own tables.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/time/runtime.h"
#include "game/core/localization_service.h"
#include "game/core/localization_string.h"
#include "game/core/type_data.h"
#include "game/core/ui_localization.h"
#include "engine/ui/text.h"
#include "game_core_test_support.h"

namespace {

using Language = LocalizationService::Language;
// Drives the localisation service through its language choice, table loading and lookups, first on
// small fixture tables and at the end on the game's own tables. A language set on the service is
// stored in the preferences, reloads the tables and raises OnChangeLocalization, and
// UILocalization labels then show the new text. LocalizationString instead compares its cached
// language with the current one when its text is asked for. The service is made by the first
// instance() call, so the content root, device language and stored preference must be set before
// that call.
const char* const kUI = "PortenasLoc - UI";

class Localisation : public ::testing::Test {
 protected:
  Localisation() {
    gamecoretest::FreshDataFolder();
    engine::Resources::SetContentRoot(gamecoretest::FixtureContent());
  }
  // A new service, as the first access of a run makes it.
  LocalizationService* Restart() {
    // Reads _instance directly, since instance() would create a service just to have it destroyed.
    // The destruction has to be immediate, so that the next line makes a new service instead of
    // finding the old one.
    if (LocalizationService* s = LocalizationService::_instance.get()) engine::DestroyImmediate(s->gameObject());
    return LocalizationService::instance();
  }
  gamecoretest::DeviceReset reset_;
  engine::Runtime rt;
};

TEST_F(Localisation, StartLanguageFollowsTheDeviceUnlessAPreferenceIsStored) {
  struct Case {
    const char* device;
    const char* stored;  // nullptr: none
    Language expected;
  };
  // Korean is not offered and falls back to English. A stored name wins over the device, but only
  // if it names a known language: "Klingon" is ignored and the German device decides.
  for (const Case& c : {Case{"German", nullptr, Language::German}, Case{"Korean", nullptr, Language::English},
                        Case{"German", "Japanese", Language::Japanese}, Case{"Korean", "Japanese", Language::Japanese},
                        Case{"German", "Klingon", Language::German}}) {
    // The service of the previous round has stored its own language. Without this, the "German"
    // left by the first case would decide the Korean one.
    engine::Preferences::DeleteAll();
    if (c.stored) engine::Preferences::SetString("localization", c.stored);
    engine::Culture::SetSystemLanguage(c.device);
    LocalizationService* s = Restart();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->currentLanguage(), c.expected) << c.device << " / " << (c.stored ? c.stored : "-");
    // The choice is written back even when it came from the device, so after the "Klingon" case
    // the preference holds German's name.
    EXPECT_EQ(engine::Preferences::GetString("localization"), std::string(TypeData<Language>::NameOf(c.expected)));
  }
}

TEST_F(Localisation, ChangingLanguageStoresReloadsAndNotifiesOnce) {
  LocalizationService* s = LocalizationService::instance();
  ASSERT_NE(s, nullptr);
  // The counts below need a real change first: setting the language that is already current raises
  // no event.
  ASSERT_EQ(s->currentLanguage(), Language::English);
  int changes = 0;
  s->OnChangeLocalization.Add([&changes] { ++changes; });
  s->currentLanguage(Language::Japanese);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(engine::Preferences::GetString("localization"), "Japanese");
  EXPECT_EQ(s->GetTextByKey(kUI, "hello"), "こんにちは");
  EXPECT_EQ(s->GetTextByKey("numbers", "one"), "一");  // every table was reloaded
  // Same language again, so the count stays at 1. Reload() raises the event even without a change
  // of language, which makes it 2.
  s->Localization(Language::Japanese);
  EXPECT_EQ(changes, 1);
  s->Reload();
  EXPECT_EQ(changes, 2);
  // Asking in another language switches the whole service.
  EXPECT_EQ(s->GetTextByKeyWithLocalize(kUI, "hello", Language::German), "Hallo");
  EXPECT_EQ(s->currentLanguage(), Language::German);
  EXPECT_EQ(changes, 3);
}

TEST_F(Localisation, EmptyTableOrKeyGivesEmptyTextWithoutSwitching) {
  LocalizationService* s = LocalizationService::instance();
  int changes = 0;
  s->OnChangeLocalization.Add([&changes] { ++changes; });
  // The empty argument is checked before the language is switched. English and a count of 0 at the
  // end show that neither lookup nor Exists got as far as Japanese.
  EXPECT_EQ(s->GetTextByKeyWithLocalize(kUI, "", Language::Japanese), "");
  EXPECT_EQ(s->GetTextByKeyWithLocalize("", "hello", Language::Japanese), "");
  EXPECT_FALSE(s->Exists(kUI, "", Language::Japanese));
  EXPECT_EQ(s->currentLanguage(), Language::English);
  EXPECT_EQ(changes, 0);
}

TEST_F(Localisation, MissingColumnTableOrKeyGivesTheMissingKeyText) {
  LocalizationService* s = LocalizationService::instance();
  engine::LogCapture log;
  s->currentLanguage(Language::Russian);  // its column header "Russisch" is not in the files
  EXPECT_EQ(s->GetTextByKey(kUI, "hello"), "[ERROR KEY hello]");
  EXPECT_EQ(s->GetTextByKey(kUI, "time_day"), "[ERROR KEY time_day]");
  EXPECT_TRUE(log.Contains("no column Russisch"));
  s->currentLanguage(Language::Turkish);  // no language set at all
  EXPECT_EQ(s->GetTextByKey(kUI, "hello"), "[ERROR KEY hello]");
  EXPECT_TRUE(log.Contains("no language set for Turkish"));
  // Back to a language whose column loads, so that the next two failures come from the key and the
  // table name alone.
  s->currentLanguage(Language::English);
  EXPECT_EQ(s->GetTextByKey(kUI, "nothing"), "[ERROR KEY nothing]");
  EXPECT_EQ(s->GetTextByKey("NoSuchTable", "hello"), "[ERROR KEY hello]");

  s->LocalizationFiles.push_back("Absent");  // a table whose file is missing
  // The longer file list takes effect only on a reload. The file is looked up by its upper-case
  // name, so "Absent" is logged as ABSENT.
  s->Reload();
  EXPECT_TRUE(log.Contains("no table Localization/ABSENT"));
  EXPECT_EQ(s->GetTextByKey("Absent", "hello"), "[ERROR KEY hello]");
  EXPECT_EQ(s->GetTextByKey(kUI, "hello"), "Hello");  // the others load normally
  EXPECT_TRUE(s->IsInitalized());                     // the absent table has its (empty) entry too
}

TEST_F(Localisation, TableTexts) {
  LocalizationService* s = LocalizationService::instance();
  EXPECT_EQ(s->GetTextByKey(kUI, "twoLines"), "first\nsecond");
  // The comma and the inner quotes belong to the text; the quotes that enclose the cell do not.
  EXPECT_EQ(s->GetTextByKey(kUI, "quoted"), "a, \"b\"");
  EXPECT_EQ(s->GetTextByKey("portenasloc - ui", "hello"), "Hello");  // table names ignore case
  EXPECT_TRUE(s->Exists(kUI, "hello", Language::English));
  EXPECT_FALSE(s->Exists(kUI, "skipped", Language::English));  // rows with an empty key are skipped
  const auto texts = s->GetLocalizations("Numbers");
  ASSERT_TRUE(texts.has_value());
  EXPECT_EQ(*texts, (std::vector<std::string>{"One", "Two", "Three"}));
  // An unknown table gives no value at all, which a caller can tell from a table without texts.
  EXPECT_FALSE(s->GetLocalizations("NoSuchTable").has_value());
}

TEST_F(Localisation, MalformedTableLogsWhereAndKeepsTheRowsItCanRead) {
  const auto text = LocalizationService::LoadLocalizationText("MINI");
  ASSERT_TRUE(text.has_value());
  engine::LogCapture log;
  // BuildTable is static and works on plain text, so the parser is tested here without a service
  // or a current language.
  const auto table = LocalizationService::BuildTable(*text, "English", "MINI");
  // The whole log is compared, in order. Each bad row costs only itself, and the duplicate key is
  // reported without a table name or line.
  const std::vector<std::string> expectedLog = {
      "LocalizationService.LoadTable > MINI line 3: blank line skipped",
      "LocalizationService.LoadTable > MINI line 4: key short has no cell in the language column",
      "LocalizationService.LoadTable > MINI line 6: unterminated quote, row skipped",
      "Key one already exist",
  };
  std::vector<std::string> got;
  for (const auto& e : log.entries()) got.push_back(e.text);
  EXPECT_EQ(got, expectedLog);
  // Three entries also prove that "short", which has no cell for English, is left out and not
  // stored as an empty text.
  ASSERT_EQ(table.entries.size(), 3u);
  EXPECT_EQ(*table.Find("one"), "One");  // the first text of a duplicate key stays
  EXPECT_EQ(*table.Find("two"), "Two");
  EXPECT_EQ(*table.Find("three"), "Three");
  EXPECT_EQ(table.Find("bad"), nullptr);
}

TEST_F(Localisation, BuildTableRecoversFromSeveralUnterminatedQuotes) {
  engine::LogCapture log;
  // The text holds exactly two quotes. A reader that paired them would take x, the whole b row and
  // the start of the c row as one cell. Instead, a and c are each given up as unterminated, and
  // reading goes on at the next line, which keeps b and d.
  const auto table = LocalizationService::BuildTable("Key,English\na,\"x\nb,B\nc,\"y\nd,D", "English", "T");
  ASSERT_EQ(table.entries.size(), 2u);
  EXPECT_EQ(*table.Find("b"), "B");
  EXPECT_EQ(*table.Find("d"), "D");
  EXPECT_EQ(log.Count("unterminated quote"), 2u);
}

TEST_F(Localisation, LocalizationStringFollowsTheLanguage) {
  // The enum value becomes a full table name with the "PortenasLoc - " prefix; LocalizeKey::UI
  // leads to the same table as kUI.
  EXPECT_EQ(LocalizationString::GetCsvName(LocalizeKey::Mission), "PortenasLoc - Mission");
  LocalizationString s(LocalizeKey::UI, "hello");
  EXPECT_EQ(s.text(), "");  // no service yet: nothing resolves, nothing is created
  EXPECT_FALSE(LocalizationService::hasInstance());
  LocalizationService* service = LocalizationService::instance();
  EXPECT_EQ(s.text(), "Hello");
  EXPECT_TRUE(s.isLocalizedText());
  service->currentLanguage(Language::Japanese);
  EXPECT_EQ(s.text(), "こんにちは");
  EXPECT_TRUE(LocalizationString::isLanguageJp());

  s.text("written");  // stays until the language differs from the cached one
  EXPECT_EQ(s.text(), "written");
  service->currentLanguage(Language::German);
  EXPECT_EQ(s.text(), "Hallo");
  // A new key is resolved at once, although the language has not changed since the last read.
  s.key("twoLines");
  EXPECT_EQ(s.text(), "erste\nzweite");
  EXPECT_EQ(LocalizationString::GetUIText("hello"), "Hallo");
  // GetText takes the table name as given, without the prefix that GetCsvName adds.
  EXPECT_EQ(LocalizationString::GetText("Numbers", "two"), "Zwei");
}

UILocalization* MakeLabel(const std::string& key, bool withLabel = false) {
  engine::SceneObject* o = engine::SceneObject::Create("Label");
  // The object stays inactive until _csv and _key are set, so nothing that runs on activation can
  // see them empty.
  o->SetActive(false);
  o->AddComponent<engine::Text>();
  if (withLabel) o->AddComponent<engine::TextLabel>();
  auto* ui = o->AddComponent<UILocalization>();
  ui->_csv = kUI;
  ui->_key = key;
  o->SetActive(true);
  return ui;
}

TEST_F(Localisation, UILocalizationShowsAndFollowsTheLanguage) {
  UILocalization* ui = MakeLabel("hello", true);
  engine::Text* text = ui->GetComponent<engine::Text>();
  engine::TextLabel* label = ui->GetComponent<engine::TextLabel>();
  // The first text needs a frame to appear. The later changes of language and key are checked
  // without a step, because they show at once.
  rt.Step();
  EXPECT_EQ(text->text(), "Hello");
  EXPECT_EQ(label->text(), "Hello");
  LocalizationService::instance()->currentLanguage(Language::Japanese);
  EXPECT_EQ(text->text(), "こんにちは");
  ui->Key("twoLines");
  EXPECT_EQ(label->text(), "一行目\n二行目");
  EXPECT_EQ(ui->DefaultKey(), std::optional<std::string>("twoLines"));

  const engine::Color red(1, 0, 0, 1);
  // Makes sure the red found below comes from the missing key and was not there before.
  EXPECT_NE(text->color(), red);
  ui->Key("noSuchKey");
  EXPECT_EQ(text->text(), "[ERROR KEY noSuchKey]");
  EXPECT_EQ(text->color(), red);
  EXPECT_EQ(label->color(), red);
  ui->SetTextValue("[EMPTY]");
  EXPECT_EQ(label->text(), "[EMPTY]");

  // Destroyed labels leave the service's event.
  engine::DestroyImmediate(ui->gameObject());
  // A real change, from Japanese to English, so the event is raised. There is nothing to compare:
  // a handler left behind by the destroyed label would be called here.
  LocalizationService::instance()->currentLanguage(Language::English);
}

TEST_F(Localisation, UILocalizationWaitsForTheTables) {
  LocalizationService* s = LocalizationService::instance();
  s->_localizationLibrary.reset();  // as while the first load has not happened yet
  UILocalization* ui = MakeLabel("hello");
  engine::Text* text = ui->GetComponent<engine::Text>();
  // While there is no library the label stays blank. It neither shows the missing-key text nor
  // starts the load itself.
  rt.RunFrames(3);
  EXPECT_EQ(text->text(), "");
  // Asking for the library loads it. The label notices on its next frame, with no language change
  // to tell it.
  s->localizationLibrary();  // the load
  rt.Step();
  EXPECT_EQ(text->text(), "Hello");
}

TEST_F(Localisation, UILocalizationDefaultKeyFromTheShownText) {
  engine::SceneObject* o = engine::SceneObject::Create("Plain");
  o->AddComponent<engine::Text>()->text("hello");
  auto* ui = o->AddComponent<UILocalization>();
  ui->_csv = kUI;
  rt.Step();
  // No _key was set, so the shown text serves as the key, provided the table has it. The second
  // check shows that the answer follows the current text.
  EXPECT_EQ(ui->DefaultKey(), std::optional<std::string>("hello"));
  o->GetComponent<engine::Text>()->text("not a key");
  EXPECT_EQ(ui->DefaultKey(), std::nullopt);
}

// The game's own tables: every language loads without a warning and has the starter keys.
TEST_F(Localisation, GameTablesLoadCleanInEveryLanguage) {
  // Replaces the fixture root before the first instance() call, so even the first load reads the
  // game's tables. The log capture also starts before that call and sees its warnings.
  engine::Resources::SetContentRoot(gamecoretest::ProjectRoot() / "content");
  engine::LogCapture log;
  LocalizationService* s = LocalizationService::instance();
  ASSERT_NE(s, nullptr);
  for (Language l : {Language::English, Language::Japanese, Language::Chinese, Language::Russian, Language::German,
                     Language::Portuguese, Language::Turkish}) {
    // Russian and Turkish, which fail on the fixture tables, must load here like the others.
    s->currentLanguage(l);
    EXPECT_TRUE(s->IsInitalized());
    for (const char* key : {"ok", "yes", "no", "retry", "toTitle", "networkError", "time_day", "timeRemain",
                            "time_shortDate"}) {
      const std::string text = LocalizationString::GetUIText(key);
      EXPECT_FALSE(text.empty()) << key;
      EXPECT_EQ(text.find("[ERROR KEY"), std::string::npos) << key;
    }
  }
  // One count for all seven languages; the dump shows which load complained.
  EXPECT_EQ(log.CountAtLeast(engine::LogLevel::Warning), 0u) << log.Dump();
}

}  // namespace
