#include "screens/friends/name_change.h"

namespace screens {

NameChange::NameChange(app::AppController& a)
    : ComingSoon(a, {"名前をかえる", "Change name", app::SceneId::Friend, {}}) {}

void NameChange::setChangeName() {
  setPage();
}

}  // namespace screens
