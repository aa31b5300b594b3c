// What a news comment's markup keeps: simple formatting and web links, nothing that loads or
// runs, everything written back escaped.
#include <gtest/gtest.h>

#include "ui/simple_html.h"

namespace {

// One markup input and the exact text expected back; the comparison covers the whole output, so a
// stray space or a changed quote fails too.
struct Case {
  const char* what;
  const char* in;
  const char* out;
};

}  // namespace

// Output is normalised as well as filtered: tag names become lower case, strong turns into b, em
// into i, a heading into p, and kept attributes get double quotes. Missing end tags are not added,
// as the open li in the second list shows.
TEST(SimpleHtml, KeepsSimpleFormattingAndDropsTheRest) {
  // Dropped elements differ in what happens to their content: a table loses its tags but keeps its
  // text, while script, style, head, iframe and svg take their content with them, to the end of
  // the input if unclosed. Entities in an address are decoded before the scheme is judged, so
  // jav&#x61;script: counts as javascript: and the link loses its href. A angle bracket opens a
  // tag only when a name follows: "<3" stays as text, "<b" cut short vanishes. The control
  // character literal is split because \x1f would otherwise absorb the b after it.
  const Case cases[] = {
      {"plain text", "新しい迷路", "新しい迷路"},
      {"formatting", "<B>b</B><strong>s</strong><i>i</i><em>e</em><u>u</u><s>x</s>",
       "<b>b</b><b>s</b><i>i</i><i>e</i><u>u</u><s>x</s>"},
      {"breaks and paragraphs", "a<br>b<br/>c<BR />d<p>e</p><div align=\"center\">f</div>",
       "a<br>b<br>c<br>d<p>e</p><div align=\"center\">f</div>"},
      {"lists", "<ul><li>1</li></ul><ol><li>2</ol>", "<ul><li>1</li></ul><ol><li>2</ol>"},
      {"font colour and size", "<font color='#FF0000' size=\"+2\" face=\"x\">red</font>",
       "<font color=\"#ff0000\" size=\"+2\">red</font>"},
      {"font values that are not a colour or a size",
       "<font color=\"red;background:url(x)\" size=\"99\">t</font>", "<font>t</font>"},
      {"style keeps only text formatting",
       "<span style=\"color: #123; background-image: url(http://x/y.png); font-size: 18px; "
       "font-weight: bold; position: fixed\">s</span>",
       "<span style=\"color: #123; font-size: 18px; font-weight: bold\">s</span>"},
      {"a huge font size is not formatting", "<span style=\"font-size: 900px\">s</span>",
       "<span>s</span>"},
      {"centre", "<center>c</center>", "<div align=\"center\">c</div>"},
      {"headings become paragraphs", "<h1 style=\"color:red\">T</h1>",
       "<p style=\"color: red\">T</p>"},
      {"web link", "<a href=\" https://example.com/a?b=1&amp;c=2 \" target=_blank>go</a>",
       "<a href=\"https://example.com/a?b=1&amp;c=2\">go</a>"},
      {"other schemes lose their address",
       "<a href=\"javascript:alert(1)\">j</a><a href='file:///etc/passwd'>f</a>"
       "<a href=\"jav&#x61;script:x\">h</a><a href=\"//host/x\">r</a><a>n</a>",
       "<a>j</a><a>f</a><a>h</a><a>r</a><a>n</a>"},
      {"images and objects go", "a<img src=\"http://x/y.png\">b<IMG SRC=file:///z.png/>c", "abc"},
      {"content that is never text goes whole",
       "a<script>alert('<b>x</b>')</script>b<STYLE>p{}</STYLE >c<head><title>t</title></head>d"
       "<iframe src=\"http://x\">i</iframe>e<svg><a href=\"https://x\">s</a></svg>f",
       "abcdef"},
      {"an end tag must match the whole name", "<script>x</scripts>y</script>z", "z"},
      {"an unclosed script ends the text", "a<script>b", "a"},
      {"comments and declarations", "<!DOCTYPE html>a<!-- <b>hidden</b> -->b<?xml x?>c<!-- open",
       "abc"},
      {"stylesheets", "<link rel=\"stylesheet\" href=\"http://x/s.css\">a", "a"},
      {"unknown elements keep their text", "<table><tr><td>cell</td></tr></table><blink>b</blink>",
       "cellb"},
      {"stray markup characters are text", "1 < 2 && 3 > 2 &copy; &#169; &#xA9; &bogus",
       "1 &lt; 2 &amp;&amp; 3 &gt; 2 &copy; &#169; &#xA9; &amp;bogus"},
      {"attribute values are escaped again", "<a href='https://x/\"onmouseover=\"y'>q</a>",
       "<a href=\"https://x/&quot;onmouseover=&quot;y\">q</a>"},
      {"event handlers go", "<b onclick=\"x()\" style=\"color:red\" onload=y>b</b>",
       "<b style=\"color: red\">b</b>"},
      {"control characters go",
       "a\x01\x1f"
       "b\tc\nd",
       "ab\tc\nd"},
      {"a tag cut short", "a<b", "a"},
      {"a lone angle bracket", "a < b <3 </ c", "a &lt; b &lt;3 &lt;/ c"},
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failure, which would otherwise show just the two strings.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ui::simpleHtml(c.in), c.out);
  }
}

// A link needs http or https in either letter case and something after the slashes. Spaces around
// the address are tolerated, but a space or line feed inside it is refused. An address without a
// scheme is refused too, even in the "//host" form, and "httpx" shows that the scheme must match
// in full rather than by its first letters.
TEST(SimpleHtml, WebLinks) {
  const struct {
    const char* url;
    bool web;
  } cases[] = {
      {"https://example.com/", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM", true},
      {" https://example.com ", true},
      {"https://", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://example.com", false},
      {"mailto:a@b", false},
      {"//example.com", false},
      {"https://exa mple.com", false},
      {"https://a\nb", false},
      {"", false},
      {"httpx://a", false},
  };
  for (const auto& c : cases) {
    // The empty address gives an empty trace, so a failure without a visible address belongs to
    // that row.
    SCOPED_TRACE(c.url);
    EXPECT_EQ(ui::isWebLink(c.url), c.web);
  }
}
