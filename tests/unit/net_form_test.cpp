/*
 * Checks the form encoding of request bodies in both directions, and the escaping of URL path
 * segments. encodeForm joins escaped names and values, and decodeForm reverses it or returns
 * nothing when an escape is broken. pathSegment follows different rules, because a plus sign means
 * a space only in a form.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/form.h"

namespace net {
namespace {

using namespace std::string_literals;

TEST(NetForm, EncodesEveryFieldInOrderAndEmptyValuesToo) {
  EXPECT_EQ(encodeForm({{"secret_id", ""}}), "secret_id=");
  EXPECT_EQ(encodeForm({{"secret_id", "abc123"}, {"user_id", ""}, {"level", "3"}}),
            "secret_id=abc123&user_id=&level=3");
  EXPECT_EQ(encodeForm({}), "");
}

TEST(NetForm, EscapesAsTheServiceDecodes) {
  // The text with the NUL byte needs the s suffix; as a plain literal it would end at the NUL and
  // come out empty.
  struct Case {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"AZaz09*-._", "AZaz09*-._"},
      {"a b", "a+b"},
      {"+&=%", "%2B%26%3D%25"},
      {"山田", "%E5%B1%B1%E7%94%B0"},
      {"x\ny\r\t", "x%0Ay%0D%09"},
      {"\0\xff"s, "%00%FF"},
      {"~!'()/?#", "%7E%21%27%28%29%2F%3F%23"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formEscape(c.text), c.escaped) << c.text;
    EXPECT_EQ(encodeForm({{"name", c.text}}), "name=" + c.escaped) << c.text;
  }
}

TEST(NetForm, RoundTripsAwkwardTexts) {
  std::string allBytes;
  // The counter is an int because an 8-bit one would wrap before reaching 256 and loop forever.
  for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
  const Form form = {
      {"name", "やまだ たろう"},
      {"pass", "a+b&c=d%e"},
      {"empty", ""},
      {"os", "Debian GNU/Linux 12 (bookworm)"},
      {"k=&+% ", "v=&+% "},
      {"bytes", allBytes},
      {"name", "激むずかしい"},  // repeated names stay separate and in order
  };
  const auto decoded = decodeForm(encodeForm(form));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, form);
}

// Empty pieces between ampersands are skipped, and only the first equals sign splits a field, so
// a=1=2 gives the value 1=2.
TEST(NetForm, DecodesLikeABrowserForm) {
  struct Case {
    std::string body;
    Form fields;
  } cases[] = {
      {"", {}},
      {"a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
      {"flag", {{"flag", ""}}},
      {"a=1=2", {{"a", "1=2"}}},
      {"=v", {{"", "v"}}},
      {"a=%e5%B1%b1+x", {{"a", "山 x"}}},
  };
  for (const Case& c : cases) {
    const auto decoded = decodeForm(c.body);
    ASSERT_TRUE(decoded) << c.body;
    EXPECT_EQ(*decoded, c.fields) << c.body;
  }
}

// One broken escape refuses the whole body, even after a good field such as a=1.
TEST(NetForm, RejectsABrokenPercentEscape) {
  for (const char* body : {"a=%", "a=%4", "a=%G1", "a=%1G", "%zz=1", "a=1&b=%%41"}) {
    EXPECT_FALSE(decodeForm(body)) << body;
  }
}

TEST(NetForm, PathSegmentsKeepSpacesOutOfThePath) {
  EXPECT_EQ(pathSegment("maze"), "maze");
  EXPECT_EQ(pathSegment("a b/c?"), "a%20b%2Fc%3F");
}

}  // namespace
}  // namespace net
