// The news screen with 50 HTML items: each comment's markup simplified, measured through the
// shell's QTextDocument layout and laid out as a row, from an empty layout cache (the first
// drawing of a list) and from a warm one (the same items drawn again). A painted frame of that
// list while it is flicked is in the paint benchmark, beside the other lists.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_main.h"
#include "screens/info/news.h"
#include "shell/qt/qt_platform.h"
#include "support/test_app.h"

namespace {

std::vector<net::NewsItem> fiftyItems() {
  std::vector<net::NewsItem> items;
  const std::string sentence =
      "新しい迷路のデザインが登場しました。設定画面からえらんで、タイムを縮めてみてください。";
  for (int i = 0; i < 50; ++i) {
    std::string c = "<b>お知らせ " + std::to_string(i + 1) + "</b><br>";
    for (int k = 0; k <= i % 4; ++k) c += sentence;
    if (i % 3 == 0) c += "<ul><li><i>期間</i>：12月24日〜31日</li><li>賞品あり</li></ul>";
    if (i % 2 == 0) c += "<font color=\"#e0457b\">注意</font>：<u>メンテナンス</u>があります。";
    c += "<!-- memo " + std::to_string(i) + " --><a href=\"https://example.com/news/" +
         std::to_string(i) + "\">くわしく</a>";
    items.push_back({c, "2026-12-" + std::to_string(10 + i % 20) + " 10:00:00"});
  }
  return items;
}

struct NewsScreen {
  shell::QtTextMeasure measure;
  testing_support::TestApp t{"ja", measure};
  screens::News* news = nullptr;

  bool open() {
    t.startToTitle();
    if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
    if (!t.tap("btnNews")) return false;
    if (!t.reply("information/maze/jp.xml", "<news/>")) return false;
    news = &t.app->scene<screens::News>();
    t.app->rankings.newsList = fiftyItems();
    return true;
  }
};

void displayNews(benchmark::State& state, bool cold) {
  NewsScreen s;
  if (!s.open()) {
    state.SkipWithError("not on the news screen");
    return;
  }
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      s.measure.clearCache();
      state.ResumeTiming();
    }
    s.news->dispNewsList();
    benchmark::DoNotOptimize(s.t.app->flick.listMaxHeight);
  }
  if (s.news->rows().size() != 50) state.SkipWithError("rows missing");
  state.counters["list_max_height"] = double(s.t.app->flick.listMaxHeight);
}

void BM_News50HtmlItemsFirstLayout(benchmark::State& state) {
  displayNews(state, true);
}
void BM_News50HtmlItemsLaidOutAgain(benchmark::State& state) {
  displayNews(state, false);
}
BENCHMARK(BM_News50HtmlItemsFirstLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_News50HtmlItemsLaidOutAgain)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return shellbench::runBenchmarks(argc, argv);
}
