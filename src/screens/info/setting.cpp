#include "screens/info/setting.h"

namespace screens {

Setting::Setting(app::AppController& a)
    : ComingSoon(a, {"設定", "Settings", app::SceneId::Title, {}}) {}

void Setting::setSetting() {
  setPage();
}

}  // namespace screens
