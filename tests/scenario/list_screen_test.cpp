// The list-screen part every list screen draws its rows with, on a window of its own: which
// children a drawing replaces, where rows stand, and the content's height and scroll range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_controller.h"
#include "app/list_screen.h"
#include "support/test_app.h"

using testing_support::TestApp;

namespace {

constexpr double kWindowTop = 150;
constexpr double kWindowH = 400;

const app::ControlSpec kRow[] = {
    {.name = "labelMC", .kind = ui::Kind::Text, .rect = {10, 0, 200, 40}},
};

// A window with an empty-state text, and a mark inside the content that is not a row.
struct Window {
  Window() {
    t.startToTitle();
    t.app->flow.gotoScene(app::SceneId::Other);
    ui::Control& scene = t.app->stageMC.scene();
    ui::Control& mask = scene.add("listMaskMC", ui::Kind::Mask, {0, kWindowTop, 480, kWindowH});
    ui::Control& base = mask.add("listBaseMC", ui::Kind::Scrolled, {0, 0, 480, kWindowH});
    base.add("markMC", ui::Kind::Sprite, {0, 0, 10, 10});
    empty = &scene.add("emptyMC", ui::Kind::Text, {40, 200, 400, 60});
  }
  ui::Control* content() { return t.find("listBaseMC"); }
  ui::Control* row(const std::string& name) { return t.find("listBaseMC/" + name); }

  TestApp t;
  ui::Control* empty = nullptr;
};

app::ListScreen::Rows fixedRows() {
  return {.listBaseX = 22,
          .listBaseY = 10,
          .listHeight = 80,
          .defaultY = static_cast<int>(kWindowTop),
          .stem = "rowMC",
          .rowW = 436,
          .rowH = 72,
          .layout = kRow,
          .art = "friendRow"};
}

}  // namespace

TEST(ListScreen, FixedRowsAreReplacedWholeAndLeaveOtherContent) {
  Window w;
  app::ListScreen list(w.t.app->context(), w.t.app->flick, fixedRows());
  list.setEntryValues();
  ASSERT_TRUE(list.setList());

  const std::vector<std::string> names = {"a", "b", "c", "d", "e", "f", "g"};
  list.draw(names, [](ui::Control& row, const std::string& name, std::size_t) {
    row.get("labelMC")->text = name;
  });
  ASSERT_EQ(list.rowCount(), 7u);
  for (std::size_t i = 0; i < names.size(); ++i) {
    ui::Control* r = w.row("rowMC" + std::to_string(i));
    ASSERT_NE(r, nullptr) << i;
    EXPECT_EQ(r, list.row(i));
    EXPECT_EQ(r->rect.x, 22);
    EXPECT_EQ(r->rect.y, 10 + 80.0 * i);
    EXPECT_EQ(r->rect.w, 436);
    EXPECT_EQ(r->rect.h, 72);
    EXPECT_EQ(r->art, "friendRow");
    EXPECT_EQ(w.t.text("listBaseMC/rowMC" + std::to_string(i) + "/labelMC"), names[i]);
  }
  // Seven rows of 80 below listBaseY; the range counts the rows alone.
  EXPECT_EQ(w.content()->rect.h, 10 + 80 * 7);
  EXPECT_EQ(w.t.app->flick.listMaxHeight, 80 * 7 - 400 - 150);
  EXPECT_FALSE(w.empty->visible);

  // A shorter model: the rows beyond it go, the mark stays, and the content keeps the window's
  // height so a press anywhere in it reaches the content.
  ui::Control* kept = w.row("markMC");
  list.draw(std::vector<std::string>{"z"}, [](ui::Control& row, const std::string& name,
                                              std::size_t) { row.get("labelMC")->text = name; });
  EXPECT_EQ(list.rowCount(), 1u);
  EXPECT_EQ(w.t.text("listBaseMC/rowMC0/labelMC"), "z");
  EXPECT_EQ(w.row("rowMC1"), nullptr);
  EXPECT_EQ(list.row(1), nullptr);
  EXPECT_EQ(w.row("markMC"), kept);
  EXPECT_EQ(w.content()->rect.h, kWindowH);
  EXPECT_EQ(w.t.app->flick.listMaxHeight, 80 - 400 - 150);

  list.draw(std::vector<std::string>{}, [](ui::Control&, const std::string&, std::size_t) {});
  EXPECT_EQ(list.rowCount(), 0u);
  EXPECT_TRUE(w.empty->visible);
  EXPECT_NE(w.row("markMC"), nullptr);
}

TEST(ListScreen, StackedRowsStandOnWholeUnitsUnderOneAnother) {
  Window w;
  app::ListScreen list(w.t.app->context(), w.t.app->flick,
                       {.listBaseY = 4,
                        .listHeight = 180,  // not the rows' pitch
                        .defaultY = static_cast<int>(kWindowTop),
                        .stem = "docMC",
                        .rowW = 480,
                        .stacked = true});
  list.setEntryValues();
  ASSERT_TRUE(list.setList());
  const std::vector<double> heights = {120.7, 200.2, 150.9};
  list.draw(heights, [](ui::Control& row, double h, std::size_t) { row.rect.h = h; });
  EXPECT_EQ(w.row("docMC0")->rect.y, 4);
  EXPECT_EQ(w.row("docMC1")->rect.y, 4 + 120);
  EXPECT_EQ(w.row("docMC2")->rect.y, 4 + 120 + 200);
  EXPECT_EQ(w.row("docMC2")->rect.w, 480);
  // The bottom of the last row is the content's height, listBaseY included.
  const int bottom = 4 + 120 + 200 + 150;
  EXPECT_EQ(w.content()->rect.h, bottom);
  EXPECT_EQ(w.t.app->flick.listMaxHeight, bottom - 400 - 150);
}

TEST(ListScreen, ADrawingPutsTheContentBackAtDefaultOnlyWhereAsked) {
  for (const bool toDefault : {false, true}) {
    SCOPED_TRACE(toDefault);
    Window w;
    app::ListScreen::Rows rows = fixedRows();
    rows.toDefaultOnDraw = toDefault;
    app::ListScreen list(w.t.app->context(), w.t.app->flick, rows);
    list.setEntryValues();
    ASSERT_TRUE(list.setList());
    const std::vector<int> model(20);
    const auto bind = [](ui::Control&, int, std::size_t) {};
    list.draw(model, bind);
    ASSERT_DOUBLE_EQ(w.t.app->flick.contentY(), kWindowTop);
    // Wheel the list down a way and let it settle.
    w.t.app->flick.fl_wheel(-300);
    w.t.frames(200);
    ASSERT_DOUBLE_EQ(w.t.app->flick.contentY(), kWindowTop - 300);
    list.draw(model, bind);
    EXPECT_DOUBLE_EQ(w.t.app->flick.contentY(), toDefault ? kWindowTop : kWindowTop - 300);
  }
}
