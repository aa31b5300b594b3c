#pragma once

#include <string>
#include <vector>

#include "net/types.h"

// Fifty news items of one to four sentences, with the formatting a comment may keep (and a
// comment, which it drops): what the news benchmarks lay out and paint.
inline std::vector<net::NewsItem> fiftyNewsItems() {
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
