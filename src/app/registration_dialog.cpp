/*
 * Lays out the four registration dialogs from one table and wires their buttons to a
 * RegistrationHost. build() places them hidden; each open function then shows one dialog and, only
 * if that worked, runs its init(), which arms the buttons and fills in any text that varies. The
 * dialogs do not register anything themselves: a decided name or a close goes to the host, which
 * chooses what follows. The button handlers keep the host by reference, so it must live as long as
 * they can fire.
 */
#include "app/registration_dialog.h"

#include "app/accounts.h"
#include "app/layout.h"
#include "app/scene_context.h"

namespace app {

using ui::Kind;

namespace {

// The refused pair is also the text the layout gives errorEntryMSG; MenuError::init() chooses
// between it and the unusable pair at each opening.
constexpr const char* kRefusedJa = "その名前は登録できませんでした。\n別の名前でためしてください。";
constexpr const char* kRefusedEn = "That name could not be registered.\nPlease try another name.";
constexpr const char* kUnusableJa =
    "その名前には使えない文字が\n含まれています。\n別の名前でためしてください。";
constexpr const char* kUnusableEn =
    "That name contains characters\nthat cannot be used.\nPlease try another name.";

constexpr std::uint32_t kCountColor = 0xFF8A94A6;
constexpr std::uint32_t kCountFullColor = 0xFFD9485F;

void showCount(ui::Control& counter, const std::string& text) {
  const int n = nameLength(text);
  counter.text = std::to_string(n) + "/" + std::to_string(kNameMaxLength);
  // At 19/20 the counter keeps its normal color and at 20/20 it changes; >= also covers a text set
  // longer than the limit.
  counter.color = n >= kNameMaxLength ? kCountFullColor : kCountColor;
}

// clang-format off
const ControlSpec kRegistration[] = {
    {.name = "menuEntry", .kind = Kind::Container, .rect = {40, 220, 400, 330}, .art = "dialog", .visible = false},
    {.name = "entryMSG", .kind = Kind::Text, .rect = {20, 24, 360, 96},
     .ja = "ランキングやフレンドで使う\n名前を入力してください。",
     .en = "Enter the name shown in\nrankings and to your friends.", .parent = "menuEntry"},
    {.name = "nameMC", .kind = Kind::TextInput, .rect = {30, 132, 340, 60}, .art = "field",
     .parent = "menuEntry", .fontSize = 24, .align = ui::Align::Left},
    {.name = "nameCountMC", .kind = Kind::Text, .rect = {30, 194, 340, 28}, .parent = "menuEntry",
     .fontSize = 16, .align = ui::Align::Right, .color = kCountColor},
    {.name = "btnDecide", .kind = Kind::Button, .rect = {30, 236, 160, 60}, .art = "button.primary",
     .ja = "決定", .en = "OK", .parent = "menuEntry"},
    {.name = "btnClose", .kind = Kind::Button, .rect = {210, 236, 160, 60}, .art = "button",
     .ja = "とじる", .en = "Close", .parent = "menuEntry"},
    {.name = "menuEntry2", .kind = Kind::Container, .rect = {40, 250, 400, 280}, .art = "dialog", .visible = false},
    {.name = "entry2MSG", .kind = Kind::Text, .rect = {20, 30, 360, 140},
     .ja = "登録しました！\nランキングとフレンドが\n使えるようになりました。",
     .en = "You are registered!\nRankings and friends\nare open to you now.",
     .parent = "menuEntry2"},
    {.name = "btnClose", .kind = Kind::Button, .rect = {120, 194, 160, 60}, .art = "button",
     .ja = "とじる", .en = "Close", .parent = "menuEntry2"},
    {.name = "menuError", .kind = Kind::Container, .rect = {40, 250, 400, 280}, .art = "dialog", .visible = false},
    {.name = "errorEntryMSG", .kind = Kind::Text, .rect = {20, 30, 360, 140}, .ja = kRefusedJa,
     .en = kRefusedEn, .parent = "menuError"},
    {.name = "btnY", .kind = Kind::Button, .rect = {120, 194, 160, 60}, .art = "button.primary",
     .ja = "OK", .en = "OK", .parent = "menuError"},
    {.name = "menuErrorID", .kind = Kind::Container, .rect = {40, 270, 400, 260}, .art = "dialog", .visible = false},
    {.name = "errorMSG", .kind = Kind::Text, .rect = {20, 24, 360, 140}, .parent = "menuErrorID"},
    {.name = "btnY", .kind = Kind::Button, .rect = {120, 180, 160, 56}, .art = "button", .ja = "OK",
     .en = "OK", .parent = "menuErrorID"},
};
// clang-format on

}  // namespace

int nameLength(const std::string& utf8) {
  int n = 0;
  // Counts the bytes that do not continue a character, those not of the form 10xxxxxx. For "あb"
  // the bytes E3 81 82 62 give 1 + 0 + 0 + 1 = 2.
  for (unsigned char ch : utf8) n += (ch & 0xC0) != 0x80;
  return n;
}

void bindNameCounter(ui::Control& field, ui::Control& counter) {
  field.maxLength = kNameMaxLength;
  // Shown once here so that the counter is right before the first change. The handler below keeps
  // a reference to the counter, which must therefore exist as long as the field can report
  // changes.
  showCount(counter, field.text);
  field.onTextChanged = [&counter](const std::string& text) { showCount(counter, text); };
}

void MenuEntry::init(int n, RegistrationHost& host, platform::TextInput& input) {
  scNo = n;
  if (!mc) return;
  ui::Control* field = mc->get("nameMC");
  if (!field) return;
  // Emptied before the counter is bound, so a reopened dialog starts at 0/20 and not at the last
  // name's length.
  field->text.clear();
  if (ui::Control* counter = mc->get("nameCountMC")) bindNameCounter(*field, *counter);
  // Set again because bindNameCounter() is skipped when there is no counter, and the limit must
  // hold then too.
  field->maxLength = kNameMaxLength;
  input.focus(field->uid());
  armIf(
      "btnDecide", [field] { return !field->text.empty(); },
      [field, &host] {
        // Copied because decideName() takes a reference: should the host empty the field
        // meanwhile, the name would change under it.
        const std::string name = field->text;
        host.decideName(name);
      });
  arm("btnClose", [&host] { host.closeMenu(); });
}

void MenuEntry2::init(RegistrationHost& host) {
  arm("btnClose", [&host] { host.closeMenu(); });
}

void MenuError::init(int n, const std::string& name, RegistrationHost& host, bool japanese) {
  scNo = n;
  if (mc) {
    if (ui::Control* msg = mc->get("errorEntryMSG")) {
      // The reason is worked out here from the name itself, not from the service's reply, so a
      // refused name without such characters gets the general text.
      const bool unusable = app::hasUnusableCharacters(name);
      msg->text =
          japanese ? (unusable ? kUnusableJa : kRefusedJa) : (unusable ? kUnusableEn : kRefusedEn);
    }
  }
  // OK leads back to entering a name, whereas MenuErrorID's OK closes the menu.
  arm("btnY", [&host] { host.nameEntry(); });
}

void MenuErrorID::init(int n, const std::string& text, RegistrationHost& host) {
  scNo = n;
  // The layout gives errorMSG no text, so what is shown is what the caller passes.
  if (mc)
    if (ui::Control* msg = mc->get("errorMSG")) msg->text = text;
  arm("btnY", [&host] { host.closeMenu(); });
}

void RegistrationDialogs::build(ui::Control& root, bool japanese) {
  // btnClose and btnY each appear under two parents in the table, so such a button is identified
  // only together with its dialog.
  app::buildLayout(root, kRegistration, japanese);
}

void RegistrationDialogs::hideAll(ui::Control& root) {
  for (const char* n : {"menuEntry", "menuEntry2", "menuError", "menuErrorID"})
    if (ui::Control* c = root.get(n)) c->visible = false;
}

void RegistrationDialogs::openEntry(const SceneContext& c, int scNo, RegistrationHost& host) {
  if (menuEntry.show(c.flow, c.stage, "menuEntry")) menuEntry.init(scNo, host, c.pf.textInput);
}

void RegistrationDialogs::openComplete(const SceneContext& c, RegistrationHost& host) {
  if (menuEntry2.show(c.flow, c.stage, "menuEntry2")) menuEntry2.init(host);
}

void RegistrationDialogs::openRefused(const SceneContext& c, int scNo, const std::string& name,
                                      RegistrationHost& host) {
  if (menuError.show(c.flow, c.stage, "menuError")) menuError.init(scNo, name, host, c.ja());
}

void RegistrationDialogs::openError(const SceneContext& c, int scNo, const std::string& text,
                                    RegistrationHost& host) {
  if (menuErrorID.show(c.flow, c.stage, "menuErrorID")) menuErrorID.init(scNo, text, host);
}

}  // namespace app
