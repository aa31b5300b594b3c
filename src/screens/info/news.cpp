#include "screens/info/news.h"

namespace screens {

News::News(app::AppController& a) : ComingSoon(a, {"お知らせ", "News", app::SceneId::Title, {}}) {}

void News::setNews() {
  setPage();
}

}  // namespace screens
