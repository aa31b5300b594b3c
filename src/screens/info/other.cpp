#include "screens/info/other.h"

namespace screens {

Other::Other(app::AppController& a) : ComingSoon(a, {"その他", "Other", app::SceneId::Title, {}}) {}

void Other::setOther() {
  setPage();
}

}  // namespace screens
