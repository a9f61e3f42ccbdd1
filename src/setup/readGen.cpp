/*
 * Reads the generalization file into one hierarchy per attribute: first the level counts, then the
 * number of links, then each link as five integers. readGen checks a link on its own as it
 * arrives, and checkStructure then judges the whole set. Only a set that passes is turned into
 * tables. This matters to calculateCoverage, which indexes its arrays by the values accepted here
 * without checking them again.
 */
#include "setup/readGen.h"

#include <algorithm>
#include <cstdio>

#include "services/textFormat.h"
#include "setup/tokenReader.h"

namespace {

// One link as read. The order of the members is the order of the integers in the file, and readGen
// fills them by position.
struct link {
  int attr, bottomLevel, bottomValue, topLevel, topValue;
};

using R = readResult<std::vector<genHierarchy>>;

// The structural rules, once every link is known. Returns an empty string when
// the hierarchies are well formed.
std::string checkStructure(const std::string& file, const std::vector<int>& noOfLevel, int noOfLinks,
                           const std::vector<link>& links, const dataSet& data) {
  // A negative count makes the reading loop run zero times, so it is first noticed here.
  if (noOfLinks < 0)
    return formatText("File %s: the number of links must not be negative, found %d.\n", file.c_str(), noOfLinks);
  // From here on top is at least 1, so every attribute has a level 0 to look at.
  for (size_t a = 0; a < noOfLevel.size(); ++a)
    if (noOfLevel[a] < 2)
      return formatText(
          "File %s: attribute %zu has %d levels; every attribute needs at least 2 (its codes and a top).\n",
          file.c_str(), a, noOfLevel[a]);
  for (size_t i = 0; i < links.size(); ++i) {
    const link& k = links[i];
    // readGen bounds the levels only from above. Without this test a negative bottomLevel would
    // index outside byLevel further down.
    if (k.bottomLevel < 0 || k.bottomValue < 0 || k.topValue < 0)
      return formatText(
          "File %s: link %zu (attribute %d, level %d, value %d, to level %d, value %d) holds a negative number.\n",
          file.c_str(), i + 1, k.attr, k.bottomLevel, k.bottomValue, k.topLevel, k.topValue);
    // With three levels, links from 0 to 1 and from 1 to 2 pass, while one from 0 to 2 is refused.
    // Since readGen keeps topLevel below the level count, bottomLevel is now below top.
    if (k.topLevel != k.bottomLevel + 1)
      return formatText(
          "File %s: attribute %d, level %d, value %d links to level %d; a link must go exactly one level up.\n",
          file.c_str(), k.attr, k.bottomLevel, k.bottomValue, k.topLevel);
  }
  const int n = static_cast<int>(noOfLevel.size());
  for (int a = 0; a < n; ++a) {
    // With 4 levels top is 3: levels 0 to 2 need links, and level 3 exists only as their target.
    const int top = noOfLevel[a] - 1;
    const int leaves = data.domainSize[a];
    // Nothing below is sized by a number of levels or a domain size before the
    // links are known to fill it, so absurd counts end with a message.
    std::vector<link> own;
    for (const link& k : links)
      if (k.attr == a) own.push_back(k);
    // The distinct levels that have links, sorted, so that the first gap shows the first empty
    // level. Levels 0, 1 and 3 give firstEmpty = 2.
    std::vector<int> levels;
    for (const link& k : own) levels.push_back(k.bottomLevel);
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    int firstEmpty = 0;
    while (firstEmpty < static_cast<int>(levels.size()) && levels[firstEmpty] == firstEmpty) ++firstEmpty;
    // No link starts at level 0, or the attribute has no links at all, so code 0 is the first one
    // missing.
    if (firstEmpty == 0)
      return formatText("File %s: attribute %d, level 0: code 0 has no link (every code 0 to %d needs one).\n",
                        file.c_str(), a, leaves - 1);
    // Once this passes, each level below top has a link. The level count is then at most the
    // number of links plus 1, which bounds the size of byLevel.
    if (firstEmpty < top)
      return formatText("File %s: attribute %d, level %d has no value; every level below the top needs at least one.\n",
                        file.c_str(), a, firstEmpty);
    // Links of this attribute per level, in file order.
    std::vector<std::vector<link>> byLevel(noOfLevel[a]);
    for (const link& k : own) byLevel[k.bottomLevel].push_back(k);
    // Level 0: exactly the codes of the domain, one link each.
    std::vector<int> codes;
    for (const link& k : byLevel[0]) {
      // Negative values were refused above, so the upper bound is all that is left to test.
      if (k.bottomValue >= leaves)
        return formatText("File %s: attribute %d, level 0: value %d is not a code of the attribute (codes 0 to %d).\n",
                          file.c_str(), a, k.bottomValue, leaves - 1);
      codes.push_back(k.bottomValue);
    }
    std::sort(codes.begin(), codes.end());
    // Sorting puts equal codes side by side, so comparing neighbours finds every duplicate.
    for (size_t i = 1; i < codes.size(); ++i)
      if (codes[i] == codes[i - 1])
        return formatText("File %s: attribute %d, level 0: value %d has more than one link.\n", file.c_str(), a,
                          codes[i]);
    // In range and distinct: the first gap in the sorted codes is the first code without a link.
    int missing = 0;
    while (missing < static_cast<int>(codes.size()) && codes[missing] == missing) ++missing;
    // For 4 codes with links for 0, 1 and 3, missing stops at 2. Reaching leaves means that each
    // code has its one link.
    if (missing < leaves)
      return formatText("File %s: attribute %d, level 0: code %d has no link (every code 0 to %d needs one).\n",
                        file.c_str(), a, missing, leaves - 1);
    // Levels above 0 and below the top: values 0 .. count - 1 in position order.
    for (int level = 1; level < top; ++level) {
      const std::vector<link>& entries = byLevel[level];
      if (entries.empty())
        return formatText(
            "File %s: attribute %d, level %d has no value; every level below the top needs at least one.\n",
            file.c_str(), a, level);
      // calculateCoverage keeps one counter per leaf code and indexes it by the values of these
      // levels, so a level must not hold more values than there are codes.
      if (static_cast<int>(entries.size()) > leaves)
        return formatText("File %s: attribute %d, level %d holds %zu values, more than the %d codes of level 0.\n",
                          file.c_str(), a, level, entries.size(), leaves);
      // calculateCoverage takes an entry's position for its value, so a level listed as 0, 2, 1 is
      // refused at position 1. The rule also excludes duplicates and gaps.
      for (size_t pos = 0; pos < entries.size(); ++pos)
        if (entries[pos].bottomValue != static_cast<int>(pos))
          return formatText(
              "File %s: attribute %d, level %d: the link at position %zu is for value %d; the values of a level "
              "must be listed as 0, 1, 2, ... in this order.\n",
              file.c_str(), a, level, pos, entries[pos].bottomValue);
    }
    // Parents: values of the level above; the top holds a single value.
    for (int level = 0; level < top; ++level) {
      const int above = level + 1;
      for (const link& k : byLevel[level]) {
        // Below the top, the level above is already known to hold exactly 0 to count - 1, so one
        // comparison proves that the parent exists.
        if (above < top) {
          const int count = static_cast<int>(byLevel[above].size());
          if (k.topValue >= count)
            return formatText(
                "File %s: attribute %d, level %d, value %d links to value %d of level %d, which has only the "
                "values 0 to %d.\n",
                file.c_str(), a, level, k.bottomValue, k.topValue, above, count - 1);
        } else {
          // The top level has no links of its own, so its value is known only from the links that
          // lead to it. The first of them sets the value and the others must agree.
          const int first = byLevel[level].front().topValue;
          if (k.topValue != first)
            return formatText(
                "File %s: attribute %d, level %d, value %d links to top value %d, another link to top value %d; "
                "the top level must hold a single value.\n",
                file.c_str(), a, level, k.bottomValue, k.topValue, first);
          // The top value need not be 0, but it too indexes the per-leaf counters of
          // calculateCoverage.
          if (k.topValue >= leaves)
            return formatText(
                "File %s: attribute %d: the top value %d must lie within 0 to %d (the number of codes minus 1).\n",
                file.c_str(), a, k.topValue, leaves - 1);
        }
      }
    }
  }
  return {};
}

}  // namespace

// Expects data to come from the same configuration, since checkStructure looks up a domain size
// for each of the noOfAttr attributes. A failure carries the message to print, and tables are
// returned only when all checks have passed.
readResult<std::vector<genHierarchy>> readGen(const config& conf, const dataSet& data) {
  const std::string& file = conf.genFile;
  auto reader = tokenReader::open(file);
  if (!reader) return R::failure("File " + file + " does not exist!\n");

  const int n = conf.noOfAttr;
  std::vector<int> noOfLevel(n);
  for (int a = 0; a < n; ++a) {
    const auto st = reader->nextInt(noOfLevel[a]);
    if (st != tokenReader::status::ok)
      return R::failure(formatText("File %s: the number of levels of attribute %d expects an integer, found %s.\n",
                                   file.c_str(), a, describeFound(st, *reader).c_str()));
  }
  int noOfLinks = 0;
  {
    const auto st = reader->nextInt(noOfLinks);
    if (st != tokenReader::status::ok)
      return R::failure(formatText("File %s: the number of links expects an integer, found %s.\n", file.c_str(),
                                   describeFound(st, *reader).c_str()));
  }

  // Grows link by link instead of being sized by noOfLinks, so a count far beyond the file ends
  // with the message for the first integer not found.
  std::vector<link> links;
  static const char* const fieldNames[5] = {"attribute number", "bottom level", "bottom value", "top level",
                                            "top value"};
  for (int i = 0; i < noOfLinks; ++i) {
    int f[5];
    for (int j = 0; j < 5; ++j) {
      const auto st = reader->nextInt(f[j]);
      if (st != tokenReader::status::ok)
        return R::failure(formatText("File %s: link %d of %d: the %s expects an integer, found %s.\n", file.c_str(),
                                     i + 1, noOfLinks, fieldNames[j], describeFound(st, *reader).c_str()));
    }
    const link k{f[0], f[1], f[2], f[3], f[4]};
    if (k.bottomLevel >= k.topLevel)
      return R::failure(
          formatText("Bottom level should be smaller than top level!\n"
                     "Now, the bottom level is %d and the top level is %d for attribute %d.\n",
                     k.bottomLevel, k.topLevel, k.attr));
    // Both bounds of the attribute number are tested before the top level is, because that test
    // uses the number as an index into noOfLevel.
    if (k.attr >= n)
      return R::failure(
          formatText("The attribute no. should be smaller than the no. of attributes!\n"
                     "Now, the attribute no. is %d and the no. of attributes is %d.\n",
                     k.attr, n));
    if (k.attr < 0)
      return R::failure(
          formatText("File %s: link %d of %d names attribute %d; attribute numbers must not be negative.\n",
                     file.c_str(), i + 1, noOfLinks, k.attr));
    if (k.topLevel >= noOfLevel[k.attr])
      return R::failure(
          formatText("Top level should be smaller than the no. of levels!\n"
                     "Now, the top level is %d and the no. of levels is %d for attribute %d.\n",
                     k.topLevel, noOfLevel[k.attr], k.attr));
    links.push_back(k);
  }

  // Runs after the last link, since gaps, duplicates and parents can be judged only on the full
  // set.
  const std::string problem = checkStructure(file, noOfLevel, noOfLinks, links, data);
  if (!problem.empty()) return R::failure(problem);

  std::vector<genHierarchy> tables(n);
  // The top level gets a table as well, which stays empty because no link starts there.
  for (int a = 0; a < n; ++a) tables[a].levelTable.resize(noOfLevel[a]);
  // Walking the links in file order keeps the order that checkStructure approved, so above level 0
  // each entry lands at the position equal to its value.
  for (const link& k : links)
    insertGeneralizedLevelTable(tables[k.attr].levelTable[k.bottomLevel], k.bottomValue, k.topLevel, k.topValue);
  return R::success(std::move(tables));
}
