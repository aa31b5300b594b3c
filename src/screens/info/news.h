#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "app/flick_list.h"
#include "app/list_screen.h"
#include "app/rankings.h"
#include "app/scene.h"
#include "app/scene_context.h"
#include "app/scene_flow.h"

namespace screens {

// A news item's date as a player reads it: the day alone, "2026年12月20日" or "Dec 20, 2026",
// from the service's "YYYY-MM-DD" with or without " hh:mm:ss" after it. A date of any other
// form is shown as it came.
std::string newsDateText(const std::string& date, bool ja);

// One row of the news list, `newsDocMC`: the item's date, its text (the comment's simple HTML,
// wrapped at the field's width), a separator under the text and the background. The row is as
// high as its text needs.
struct NewsDocMC {
  // The row's parts inside its container, in stage units.
  static constexpr double kTextX = 40;
  static constexpr double kTextY = 46;
  static constexpr double kTextW = 400;
  static constexpr double kFontSize = 20;
  static constexpr double kLineSpacing = 10;

  const app::SceneContext* ctx = nullptr;
  ui::Control* mc = nullptr;  // the row's container, while the row is drawn
  std::string html;           // the comment as the text shows it
  double height = 0;          // the background's height: the row's

  // Builds the row's parts in `mc` and measures the text.
  void init(const std::string& comment, const std::string& date);
};

// The news list: the service's items in rows of their own heights, scrolled by flicking. Loading
// it marks the news read; a link in a row opens in the system browser.
class News : public app::Scene {
 public:
  static constexpr app::SceneId kId = app::SceneId::News;
  using Parts = std::tuple<app::FlickList, app::Rankings>;
  News(const app::SceneContext& c, app::FlickList& f, app::Rankings& r);

  app::SceneContext ctx;
  app::FlickList& flick;
  app::Rankings& rankings;

  void build(ui::Control& root) override;
  void enter() override { setNews(); }
  // The rows and the news go with their memory; the next showing fetches them again.
  void leave() override;

  void setNews();
  void loadNewsList();
  void dispNewsList();
  void removeAllNewsEvent(ui::Control& c);
  void nw_goBack();
  // A tap on a row's text: opens the link under it, if any, and only a web address.
  void nw_tapText(const ui::Control& newsText, const std::string& html);

  const std::vector<NewsDocMC>& rows() const { return rows_; }

 private:
  std::vector<NewsDocMC> rows_;
  app::ListScreen list_;
};

}  // namespace screens
