/*
 * Reads the sensitive sets from a token stream and answers membership questions on a set. The
 * reader stops at the first bad token and returns a failure with its message, so a caller gets
 * either all the declared sets or none.
 */
#include "model/sensitiveSet.h"

#include <cstdio>

#include "services/textFormat.h"
#include "setup/tokenReader.h"

// A linear search that compares the level too: a cell with code 3 at level 1 is not found in a set
// that holds code 3 at level 0.
int dimensionSet_isContain(const dimensionSet& set, attrValue cell) {
  for (const attrValue& c : set.items)
    if (c.value == cell.value && c.level == cell.level) return 1;
  return 0;
}

readResult<dimensionSetSet> readSensitiveSet(const config& conf, int noOfSenValue) {
  using R = readResult<dimensionSetSet>;
  const std::string& file = conf.senSetFile;
  auto reader = tokenReader::open(file);
  if (!reader) return R::failure("File " + file + " cannot be opened!\n");
  int noOfSet = 0;
  auto st = reader->nextInt(noOfSet);
  if (st != tokenReader::status::ok) {
    return R::failure(formatText("File %s: the number of sets expects an integer, found %s.\n", file.c_str(),
                                 describeFound(st, *reader).c_str()));
  }
  if (noOfSet < 0) {
    return R::failure(
        formatText("File %s: the number of sets must not be negative, found %d.\n", file.c_str(), noOfSet));
  }
  dimensionSetSet sets;
  // A count of 0 skips the loop and succeeds with an empty list; likewise, a set of size 0 is kept
  // as an empty set, so set numbers still match the file.
  for (int s = 0; s < noOfSet; ++s) {
    int m = 0;
    st = reader->nextInt(m);
    if (st != tokenReader::status::ok) {
      return R::failure(formatText("File %s: set %d: its number of codes expects an integer, found %s.\n", file.c_str(),
                                   s, describeFound(st, *reader).c_str()));
    }
    if (m < 0) {
      return R::failure(
          formatText("File %s: set %d: its number of codes must not be negative, found %d.\n", file.c_str(), s, m));
    }
    dimensionSet set;
    for (int i = 0; i < m; ++i) {
      int code = 0;
      st = reader->nextInt(code);
      if (st != tokenReader::status::ok) {
        return R::failure(formatText("File %s: set %d: code %d of %d expects an integer, found %s.\n", file.c_str(), s,
                                     i + 1, m, describeFound(st, *reader).c_str()));
      }
      // With five sensitive codes, 4 is accepted and 5 is refused.
      if (code < 0 || code >= noOfSenValue) {
        return R::failure(formatText("File %s: set %d: code %d is not a sensitive code (expected 0 to %d).\n",
                                     file.c_str(), s, code, noOfSenValue - 1));
      }
      // Codes from the file become level 0 cells; a repeated code is stored again.
      dimensionSet_insert(set, attrValue{code, 0});
    }
    dimensionSetSet_insert(sets, std::move(set));
  }
  return R::success(std::move(sets));
}
