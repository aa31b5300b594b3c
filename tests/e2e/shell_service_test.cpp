// The game's own HTTP client speaking to the game's own service: form-encoded POSTs from the Qt
// shell reach a real maze-server on loopback and its XML replies come back on the event thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <pugixml.hpp>

#include "e2e_support.h"
#include "event_loop.h"
#include "shell/qt/qt_platform.h"

namespace {

using e2e::child;
using e2e::post;
using e2e::Reply;

class ShellAndService : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.start();
    base_ = service_.baseURL();
  }
  e2e::LoopbackService service_{"shell"};
  std::string base_;
  shell::QtHttp http_;
};

TEST_F(ShellAndService, RegistrationAndNameRoundTripInJapanese) {
  // "name=迷路たろう", form-encoded as the game sends it.
  const Reply reg =
      post(http_, base_ + "regist/", "name=%E8%BF%B7%E8%B7%AF%E3%81%9F%E3%82%8D%E3%81%86");
  ASSERT_TRUE(reg.ok);
  EXPECT_EQ(child(reg.body, "result"), "true") << reg.body;
  const std::string secret = child(reg.body, "data/secret_id");
  ASSERT_EQ(secret.size(), 32u) << reg.body;
  EXPECT_FALSE(child(reg.body, "data/user_id").empty());

  const Reply name = post(http_, base_ + "getname/", "secret_id=" + secret);
  ASSERT_TRUE(name.ok);
  EXPECT_EQ(child(name.body, "result"), "true");
  EXPECT_EQ(child(name.body, "data/name"), "迷路たろう");

  const Reply wrong = post(http_, base_ + "getname/", "secret_id=" + std::string(32, '0'));
  ASSERT_TRUE(wrong.ok);  // a refusal is a reply, not a transport failure
  EXPECT_EQ(child(wrong.body, "result"), "false");
  EXPECT_FALSE(child(wrong.body, "error_msg").empty());
}

TEST_F(ShellAndService, NewsDocumentAndTransportFailures) {
  const Reply news = post(http_, base_ + "information/maze/jp.xml", "");
  ASSERT_TRUE(news.ok);
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(news.body.c_str())) << news.body;

  // An unknown path is refused in an envelope under an error status: what the service said
  // reaches the game as a reply.
  const Reply missing = post(http_, base_ + "no/such/path/", "");
  EXPECT_TRUE(missing.ok);
  EXPECT_EQ(child(missing.body, "result"), "false") << missing.body;
  service_.stop();
  EXPECT_FALSE(post(http_, base_ + "regist/", "name=a").ok);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
