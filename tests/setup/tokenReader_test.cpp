/*
 * Drives the token reader over in-memory text and checks the status, value and line it reports.
 * Each read takes the next token between white space, and the reader keeps that token and its line
 * for later messages. A token that is not wholly a number gives bad, and running out of tokens
 * gives end.
 */
#include "setup/tokenReader.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using st = tokenReader::status;

TEST(TokenReader, NumbersMustBeWholeTokens) {
  struct intCase {
    const char* text;
    st want;
    int value;
  };
  const intCase cases[] = {
      {"12", st::ok, 12},
      {"-7", st::ok, -7},
      {"+3", st::ok, 3},
      {"2147483647", st::ok, INT_MAX},
      {"-2147483648", st::ok, INT_MIN},
      {"2147483648", st::bad, 0},
      {"12abc", st::bad, 0},
      {"1.5", st::bad, 0},
      {"0x10", st::bad, 0},
      {"abc", st::bad, 0},
      {"", st::end, 0},
      {" \n\t ", st::end, 0},
  };
  for (const intCase& c : cases) {
    tokenReader r = tokenReader::fromText(c.text);
    int v = 0;
    EXPECT_EQ(r.nextInt(v), c.want) << '"' << c.text << '"';
    // The 0 in the rows that expect bad or end is only a filler, so the value is compared for ok
    // alone.
    if (c.want == st::ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(TokenReader, RealsAreSinglePrecisionAndWhole) {
  tokenReader r = tokenReader::fromText("0.1 2 1e-3 0.5x");
  float f = 0;
  ASSERT_EQ(r.nextFloat(f), st::ok);
  EXPECT_EQ(f, 0.1f);
  ASSERT_EQ(r.nextFloat(f), st::ok);
  EXPECT_EQ(f, 2.0f);
  ASSERT_EQ(r.nextFloat(f), st::ok);
  EXPECT_EQ(f, 1e-3f);
  // The bad token is consumed as well, which is why the next call reports end and not 0.5x again.
  EXPECT_EQ(r.nextFloat(f), st::bad);
  EXPECT_EQ(r.lastToken(), "0.5x");
  EXPECT_EQ(r.nextFloat(f), st::end);
}

TEST(TokenReader, LineBreaksOnlySeparateTokensAndLinesAreCounted) {
  tokenReader r = tokenReader::fromText("a\r\n\n  b\tc\n\n\nd");
  std::string w;
  int lines[4];
  const char* want[] = {"a", "b", "c", "d"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(r.nextWord(w), st::ok);
    EXPECT_EQ(w, want[i]);
    lines[i] = r.lastLine();
  }
  EXPECT_EQ(lines[0], 1);
  EXPECT_EQ(lines[1], 3);
  EXPECT_EQ(lines[2], 3);
  EXPECT_EQ(lines[3], 6);
  EXPECT_EQ(r.nextWord(w), st::end);
  EXPECT_EQ(describeFound(st::end, r), "the end of the file");
}

TEST(TokenReader, DescribesTheOffendingToken) {
  tokenReader r = tokenReader::fromText("x9");
  int v = 0;
  ASSERT_EQ(r.nextInt(v), st::bad);
  EXPECT_EQ(describeFound(st::bad, r), "\"x9\"");
}

TEST(TokenReader, ANulByteDoesNotCutAToken) {
  // The explicit length 12 keeps both NUL bytes. Without it the string would end at the first one
  // and leave 12, a valid number.
  tokenReader r = tokenReader::fromText(std::string("12\0abc 0.5\0x", 12));
  int v = 0;
  float f = 0;
  EXPECT_EQ(r.nextInt(v), st::bad);
  EXPECT_EQ(r.nextFloat(f), st::bad);
}

TEST(TokenReader, MissingFileCannotBeOpened) { EXPECT_FALSE(tokenReader::open("/nonexistent/file.txt").has_value()); }

}  // namespace
