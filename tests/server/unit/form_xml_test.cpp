/*
 * Exercises the HTTP text formats in both directions: form bodies are decoded and looked up by
 * name, while replies and news are rendered to XML and parsed back with pugixml. Because the
 * checks read through a parser, they compare the text a reader gets, not exact bytes, and
 * malformed output already fails at load.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "http/form.h"
#include "http/xml.h"

namespace maze::http {
namespace {

TEST(Form, DecodesFieldsAndRefusesMalformedInput) {
  service::Form f;
  ASSERT_TRUE(decodeForm("name=%E8%BF%B7+%E8%B7%AF&empty=&flag&secret_id=ab&name=second", f));
  EXPECT_EQ(f.get("name"), "迷 路");  // the first of repeated fields counts
  EXPECT_EQ(f.get("empty"), "");
  EXPECT_EQ(f.get("flag"), "");
  EXPECT_EQ(f.get("missing"), "");
  EXPECT_EQ(f.get("secret_id"), "ab");
  // Cut-off and non-hex escapes fail in a value or a name. So do complete escapes whose bytes are
  // not UTF-8: a lone FF, and C0 80, the overlong form of NUL.
  for (const char* bad : {"a=%", "a=%4", "a=%g0", "a=%ff", "%zz=1", "a=%c0%80"})
    EXPECT_FALSE(decodeForm(bad, f)) << bad;
  // The same form is reused, so fields left from an earlier body would show here.
  EXPECT_TRUE(decodeForm("", f));
  EXPECT_TRUE(f.fields.empty());
}

TEST(Xml, EscapesEveryTextAndStaysWellFormed) {
  service::Reply r;
  r.ok = true;
  r.data = {{"name", "<&>\"' \x01 \xFF end\r"}};
  r.rowName = "row";
  r.rows = {{{"name", "a&b"}}};
  r.top = {{"badge", "3"}};
  std::string xml = renderReply(r);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
  auto root = doc.document_element();
  EXPECT_STREQ(root.child("result").text().as_string(), "true");
  EXPECT_STREQ(root.child("badge").text().as_string(), "3");
  // XML 1.0 cannot carry the byte 01, and FF is not UTF-8, so each comes back as U+FFFD. The final
  // \r survives only as a character reference: a parser turns a raw one into \n.
  EXPECT_EQ(std::string(root.child("data").child("name").text().as_string()),
            "<&>\"' \xEF\xBF\xBD \xEF\xBF\xBD end\r");
  EXPECT_STREQ(root.child("data").child("row").child("name").text().as_string(), "a&b");

  std::string failure = renderReply(service::Reply::failure("だめ\nno"));
  ASSERT_TRUE(doc.load_string(failure.c_str()));
  EXPECT_STREQ(doc.document_element().child("result").text().as_string(), "false");
  EXPECT_STREQ(doc.document_element().child("error_msg").text().as_string(), "だめ\nno");
  EXPECT_TRUE(doc.document_element().child("data"));
}

TEST(Xml, NewsDocumentNewestFirst) {
  std::string xml = renderNews({{1, "maze", "2024-01-01 00:00:00", "<p>old</p>"},
                                {2, "maze", "2024-05-01 00:00:00", "new"}});
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xml.c_str()));
  auto first = doc.document_element().child("info");
  EXPECT_STREQ(first.child("comment").text().as_string(), "new");
  EXPECT_STREQ(first.next_sibling("info").child("comment").text().as_string(), "<p>old</p>");
  EXPECT_STREQ(first.next_sibling("info").child("date").text().as_string(), "2024-01-01 00:00:00");
}

}  // namespace
}  // namespace maze::http
