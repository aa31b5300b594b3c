// The news screen with 50 HTML items: each comment's markup simplified, measured through the
// core's HTML layout over the desktop's font measurement and laid out as a row, from an empty
// layout cache (the first drawing of a list) and from a warm one (the same items drawn again). A
// painted frame of that list while it is flicked is in the paint benchmark, beside the other lists.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_main.h"
#include "news_items.h"
#include "screens/info/news.h"
#include "shell/qt/qt_platform.h"
#include "support/test_app.h"

namespace {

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
    t.app->rankings.newsList = fiftyNewsItems();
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
