// The characters a name may not hold, as the refusal dialogs tell them apart.
#include <gtest/gtest.h>

#include <string>

#include "app/accounts.h"

namespace {

// The whole name is judged as UTF-8, and one bad character or malformed sequence is enough to
// refuse it. White space at the ends is dropped before the check, so a tab passes there but not
// between letters. That trimming does not cover invisible marks: a left-to-right mark at the end
// is still refused. Variation selectors stay usable although they show nothing themselves, while a
// zero-width joiner is refused.
TEST(NameCharacters, InvisibleControlAndMalformedAreUnusable) {
  struct Case {
    const char* what;
    std::string name;
    bool unusable;
  };
  // Some literals are cut in two because a hex escape takes every hex digit that follows it.
  // Written as one piece, \x8B followed by the letter b would be read as the single escape \x8Bb.
  const Case cases[] = {
      {"plain", "Maze", false},
      {"Japanese", "迷路の達人", false},
      {"spaces",
       "  a b\xC2\xA0"
       "c\xE3\x80\x80",
       false},
      {"combining accent", "Cafe\xCC\x81", false},
      {"emoji with presentation selector", "\xE2\x9D\xA4\xEF\xB8\x8F", false},
      {"Mongolian variation selector", "\xE1\xA0\xA0\xE1\xA0\x8B", false},
      {"astral", "\xF0\x9F\x98\x80", false},
      {"empty", "", false},
      {"zero-width space",
       "a\xE2\x80\x8B"
       "b",
       true},
      {"zero-width joiner",
       "a\xE2\x80\x8D"
       "b",
       true},
      {"left-to-right mark", "a\xE2\x80\x8E", true},
      {"right-to-left override",
       "\xE2\x80\xAE"
       "abc",
       true},
      {"bidi isolate",
       "\xE2\x81\xA6"
       "abc\xE2\x81\xA9",
       true},
      {"arabic letter mark", "a\xD8\x9C", true},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "abc",
       true},
      {"soft hyphen",
       "ab\xC2\xAD"
       "c",
       true},
      {"Hangul filler", "\xE3\x85\xA4", true},
      {"halfwidth Hangul filler", "a\xEF\xBE\xA0", true},
      {"combining grapheme joiner",
       "a\xCD\x8F"
       "b",
       true},
      {"Mongolian vowel separator", "a\xE1\xA0\x8E", true},
      {"tag character", "a\xF3\xA0\x80\x81", true},
      {"line separator",
       "a\xE2\x80\xA8"
       "b",
       true},
      {"paragraph separator",
       "a\xE2\x80\xA9"
       "b",
       true},
      {"tab", "a\tb", true},
      {"tab and line feed at the ends, trimmed", "\tab\n", false},
      {"line separator at the end, trimmed", "ab\xE2\x80\xA8", false},
      {"C0 control",
       "a\x01"
       "b",
       true},
      {"C1 control",
       "a\xC2\x85"
       "b",
       true},
      {"DEL", "a\x7F", true},
      {"noncharacter U+FFFE", "ab\xEF\xBF\xBE", true},
      {"noncharacter U+FDD0", "ab\xEF\xB7\x90", true},
      {"noncharacter U+10FFFF", "ab\xF4\x8F\xBF\xBF", true},
      {"not UTF-8", "a\xFF", true},
      {"cut short", "a\xE3\x81", true},
      {"overlong", "\xC0\xAF", true},
      {"encoded surrogate", "\xED\xA0\x80", true},
      {"past U+10FFFF", "\xF4\x90\x80\x80", true},
  };
  // The label is printed rather than the name, which may be invisible or not valid text.
  for (const Case& c : cases) EXPECT_EQ(app::hasUnusableCharacters(c.name), c.unusable) << c.what;
}

}  // namespace
