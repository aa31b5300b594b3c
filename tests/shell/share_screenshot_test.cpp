// The share flow's own controls through the real renderer: the Facebook notice over the cover,
// and the strip a Twitter share keeps below its page. The PNG files are kept under shell-shots/.
#include <gtest/gtest.h>

#include <string>

#include "app/app_controller.h"
#include "app/sharing.h"
#include "shot_util.h"

namespace {

using namespace shelltest;
using testing_support::TestApp;

}  // namespace

TEST(ShareScreenshots, FacebookNoticeOverTheCover) {
  for (const char* lang : {"ja", "en"}) {
    SCOPED_TRACE(lang);
    TestApp t(lang);
    onRankingWorldToShare(t);
    const QImage before = shot(t, std::string("share-before-") + lang);
    t.sharing().goFacebook(app::ShareFrom::World);
    const QImage img = shot(t, std::string("share-facebook-") + lang);
    // A white card in the middle with its text and button; the screen around it dimmed.
    const ui::Rect card = t.find("fb_noticeMC")->stageRect();
    EXPECT_GT(luminance(pixelAt(img, card.x + 10, card.y + card.h - 10)), 240);
    const ui::Rect text = t.find("fb_noticeMC/fb_noticeText")->stageRect();
    EXPECT_LT(luminance(meanColour(img, text)), 250) << "no text drawn";
    const ui::Rect corner{0, 0, 40, 40};
    EXPECT_LT(luminance(meanColour(img, corner)) + 60, luminance(meanColour(before, corner)));
  }
}

// Without a page engine in this test (the scripted web view), the strip shows what stays visible
// below the page: the message on the cover and the close button in the corner.
TEST(ShareScreenshots, TwitterStripBelowThePage) {
  TestApp t("en");
  onRankingWorldToShare(t);
  t.sharing().goTwitter(app::ShareFrom::World);
  const QImage img = shot(t, "share-twitter-strip-en");
  const ui::Rect b = t.find("tw_closeBtn")->stageRect();
  EXPECT_GT(luminance(meanColour(img, {b.x + 10, b.y + 20, b.w - 20, 10})), 200);
  const ui::Rect m = t.find("coverScreenMC/msgMC")->stageRect();
  int white = 0;
  for (int y = int(m.y); y < int(m.y + m.h); ++y)
    for (int x = int(m.x); x < int(m.x + m.w); ++x) white += luminance(img.pixelColor(x, y)) > 230;
  EXPECT_GT(white, 100);
}
