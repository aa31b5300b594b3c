/*
 * Table-driven and round-trip checks of the service's text, calendar, time zone and crypto
 * helpers. The inputs sit on the edges where such code tends to slip: malformed UTF-8, days before
 * 1970, seconds either side of a local midnight. The tests share no objects, but the zones test
 * sets a process-wide time zone.
 */
#include <gtest/gtest.h>

#include "service/clock.h"
#include "service/crypto.h"
#include "service/text.h"

namespace maze::service {
namespace {

TEST(Utf8, AcceptsWellFormedAndRejectsTheRest) {
  struct Case {
    std::string s;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"迷路", true},
      {"\xF0\x9F\x98\x80", true},  // U+1F600
      {"\xFF", false},
      {"\xC0\xAF", false},          // overlong '/'
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE8\xBF", false},          // cut short
      {"a\x80", false},             // lone continuation
  };
  for (const auto& c : cases) EXPECT_EQ(validUtf8(c.s), c.valid) << testing::PrintToString(c.s);
}

TEST(Names, TrimCountAndControls) {
  // The leading bytes are U+3000, the ideographic space, so trimming reaches beyond ASCII; the
  // space between the letters stays.
  EXPECT_EQ(trim("\xE3\x80\x80 a b \t"), "a b");
  EXPECT_EQ(codePoints("迷路a"), 3u);
  EXPECT_EQ(firstCodePoints("迷路a", 2), "迷路");
  EXPECT_TRUE(hasControl("a\x7F"));
  EXPECT_TRUE(hasControl("a\xC2\x85"));  // NEL
  // U+00A0, a no-break space, lies just past the control range that ends at U+009F.
  EXPECT_FALSE(hasControl("a\xC2\xA0"));
}

TEST(Decimal, StrictDigits) {
  std::int64_t v;
  EXPECT_TRUE(parseDecimal("0", v));
  EXPECT_TRUE(parseDecimal("-12", v));
  EXPECT_EQ(v, -12);
  // The 19-digit number would fit in 64 bits, yet it must be refused: the accepted length is
  // tighter than the type.
  for (const char* bad : {"", "-", "1 ", " 1", "1e3", "0x10", "1234567890123456789", "+1"})
    EXPECT_FALSE(parseDecimal(bad, v)) << bad;
}

TEST(Calendar, RoundTripsAndWeekdays) {
  EXPECT_EQ(daysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(daysFromCivil(2024, 3, 1) - daysFromCivil(2024, 2, 28), 2);  // leap day
  for (std::int64_t d : {-1000, -1, 0, 1, 19000, 20000, 60000}) {
    CivilTime c = civilFromDays(d);
    EXPECT_EQ(daysFromCivil(c.year, c.month, c.day), d);
  }
  EXPECT_EQ(weekdayFromMonday(daysFromCivil(2024, 6, 3)), 0);  // a Monday
  EXPECT_EQ(weekdayFromMonday(daysFromCivil(2024, 6, 9)), 6);  // a Sunday
  // Day -3: day 0 was a Thursday, index 3, so three days earlier is index 0.
  EXPECT_EQ(weekdayFromMonday(daysFromCivil(1969, 12, 29)), 0);
}

TEST(Zones, FixedOffsetAndProcessZoneAgreeForTokyo) {
  ASSERT_TRUE(useProcessZone("Asia/Tokyo"));
  // Both refusals follow the good call, and the comparison below still expects Tokyo, so a refused
  // name must leave the zone as it was.
  EXPECT_FALSE(useProcessZone("Nowhere/Atlantis"));
  EXPECT_FALSE(useProcessZone("../../etc/passwd"));
  ProcessZone tokyo;
  FixedOffsetZone fixed(9 * 3600);
  // 1717340400 is midnight of 3 June 2024 in Tokyo and the value before it the last second of 2
  // June; 1735657200 is the first second of 2025 there.
  for (std::int64_t t : {0LL, 1717340399LL, 1717340400LL, 1735657200LL}) {
    CivilTime a = tokyo.local(t), b = fixed.local(t);
    EXPECT_EQ(std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second),
              std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second))
        << t;
  }
}

TEST(Crypto, Sha256KnownAnswerAndHex) {
  auto h = sha256("abc");
  EXPECT_EQ(toHex(h.data(), h.size()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  std::vector<unsigned char> bytes;
  EXPECT_TRUE(fromHex("00ff10", bytes));
  EXPECT_EQ(bytes, (std::vector<unsigned char>{0, 255, 16}));
  EXPECT_FALSE(fromHex("0F", bytes));
  EXPECT_FALSE(fromHex("abc", bytes));
  std::uint64_t v;
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(randomBelow(7, v));
    EXPECT_LT(v, 7u);
  }
}

}  // namespace
}  // namespace maze::service
