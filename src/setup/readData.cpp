/*
 * Loads the table that a configuration names into a dataSet and checks it while reading. The
 * domain sizes come first, because each cell is checked against the size of its attribute. The
 * first problem ends the read with a message, so the caller gets a complete table or none.
 */
#include "setup/readData.h"

#include <cstdio>

#include "services/textFormat.h"
#include "setup/tokenReader.h"

readResult<dataSet> readData(const config& conf) {
  using R = readResult<dataSet>;
  auto dataReader = tokenReader::open(conf.dataFile);
  if (!dataReader) return R::failure("File " + conf.dataFile + " does not exist!\n");
  auto domainReader = tokenReader::open(conf.domainFile);
  if (!domainReader) return R::failure("File " + conf.domainFile + " does not exist!\n");

  dataSet d;
  d.noOfTuple = conf.noOfTuple;
  d.noOfAttr = conf.noOfAttr;
  // Storage grows with what the files really hold, so that a count in conf.txt
  // far beyond the files ends with a message rather than a failed allocation.
  for (int a = 0; a < d.noOfAttr; ++a) {
    int size = 0;
    const auto st = domainReader->nextInt(size);
    if (st != tokenReader::status::ok)
      return R::failure(formatText("File %s: domain entry %d (attribute %d) expects an integer, found %s.\n",
                                   conf.domainFile.c_str(), a, a, describeFound(st, *domainReader).c_str()));
    if (size < 1)
      return R::failure(formatText("File %s: domain entry %d (attribute %d) must be at least 1, found %d.\n",
                                   conf.domainFile.c_str(), a, a, size));
    d.domainSize.push_back(size);
  }

  // Takes exactly noOfTuple * noOfAttr codes, 6 for 2 rows of 3 attributes; whatever follows them
  // in the file is not looked at.
  for (int t = 0; t < d.noOfTuple; ++t) {
    std::vector<attrValue> row(d.noOfAttr);
    for (int a = 0; a < d.noOfAttr; ++a) {
      int code = 0;
      const auto st = dataReader->nextInt(code);
      if (st != tokenReader::status::ok)
        return R::failure(formatText("File %s: row %d, attribute %d expects an integer code, found %s.\n",
                                     conf.dataFile.c_str(), t, a, describeFound(st, *dataReader).c_str()));
      // A domain size of 4 admits the codes 0 to 3. Later code can then use a code as an index
      // below domainSize.
      if (code < 0 || code >= d.domainSize[a])
        return R::failure(formatText("File %s: row %d, attribute %d holds %d, expected a code from 0 to %d.\n",
                                     conf.dataFile.c_str(), t, a, code, d.domainSize[a] - 1));
      row[a] = attrValue{code, 0};
    }
    d.tuple.push_back(std::move(row));
  }
  return R::success(std::move(d));
}
