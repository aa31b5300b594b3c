#pragma once

#include <string>

#include "app/dialog.h"
#include "platform/text_input.h"
#include "ui/control.h"

namespace app {

struct SceneContext;

// What a scene that offers registration (friend menu 1, result 2, ranking 3) does when its
// registration dialogs act.
class RegistrationHost {
 public:
  virtual ~RegistrationHost() = default;
  virtual void decideName(const std::string& name) = 0;  // fm_decideName, r_decideName, ...
  virtual void closeMenu() = 0;                          // fm_closeMenu, r_closeMenu, ...
  virtual void nameEntry() = 0;                          // fm_nameEntry, r_nameEntry, ...
};

// Longest name the field takes: the service keeps names of up to 20 characters.
inline constexpr int kNameMaxLength = 20;

// Characters (code points) of a UTF-8 text, as the name field and the service count them.
int nameLength(const std::string& utf8);
// A name field with its counter ("n/20" beside it, marked once the field is full): the field
// stops taking characters at the limit, and the counter says why.
void bindNameCounter(ui::Control& field, ui::Control& counter);

// The four dialogs of registration, the same in every scene that offers it.
struct MenuEntry : app::Dialog {
  int scNo = 0;
  // Empties `nameMC`; decide with an empty field does nothing and keeps the dialog armed.
  void init(int scNo, RegistrationHost& host, platform::TextInput& input);
};
struct MenuEntry2 : app::Dialog {
  void init(RegistrationHost& host);
};
// Says why when the refused name holds characters that cannot be used in a name.
struct MenuError : app::Dialog {
  int scNo = 0;
  void init(int scNo, const std::string& name, RegistrationHost& host, bool japanese);
};
// Also the friend menu's transfer errors and the result's score-sending errors.
struct MenuErrorID : app::Dialog {
  int scNo = 0;
  void init(int scNo, const std::string& text, RegistrationHost& host);
};

class RegistrationDialogs {
 public:
  MenuEntry menuEntry;
  MenuEntry2 menuEntry2;
  MenuError menuError;
  MenuErrorID menuErrorID;

  // Places the four dialogs, hidden, under `root` (above the scene's cover).
  static void build(ui::Control& root, bool japanese);
  // Hides the four dialogs; the cover is the scene's to hide.
  static void hideAll(ui::Control& root);

  // Shows each dialog over the cover and arms it.
  void openEntry(const SceneContext& c, int scNo, RegistrationHost& host);
  void openComplete(const SceneContext& c, RegistrationHost& host);
  // `name`: the name the service refused.
  void openRefused(const SceneContext& c, int scNo, const std::string& name,
                   RegistrationHost& host);
  void openError(const SceneContext& c, int scNo, const std::string& text, RegistrationHost& host);
};

}  // namespace app
