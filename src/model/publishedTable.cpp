/*
 * Checks that a release can be written to its paths, and writes it as CSV. publishedTableProblem
 * returns a message, or an empty string when the paths will do; writePublishedTable then picks one
 * of two writers by the variant's form. Both writers get sensitive codes through sensitiveSource
 * and fill stagedResultFile streams that they commit at the end. sensitiveCodesOf and
 * groupValuesOf make the copies that a publicationSnapshot can point to once the groups or the
 * data have changed.
 */
#include "model/publishedTable.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "services/figures.h"
#include "services/safeFiles.h"
#include "services/stagedResultFile.h"
#include "services/textFormat.h"

namespace {
std::string withTag(const std::string& path, const char* tag) {
  const size_t slash = path.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  // The dot must lie after the first character of the file name. In out.d/release the last dot
  // belongs to the folder, and in .release it starts the name, so both get the tag appended at the
  // end.
  if (dot == std::string::npos || dot <= nameStart) return path + tag;
  return path.substr(0, dot) + tag + path.substr(dot);
}
}  // namespace

std::string sensitiveTablePath(const std::string& outputFile) { return withTag(outputFile, "-sensitive"); }

std::string labelledTablePath(const std::string& tablePath) { return withTag(tablePath, "-labelled"); }

namespace {
// Whether the two paths name the same file (or would, once created).
bool samePath(const std::string& a, const std::string& b) {
  if (sameFile(a, b)) return true;
  std::error_code e1, e2;
  const std::filesystem::path pa = std::filesystem::weakly_canonical(a, e1);
  const std::filesystem::path pb = std::filesystem::weakly_canonical(b, e2);
  // weakly_canonical also resolves a path whose last parts do not exist yet, which an output path
  // may well be. If either path cannot be resolved, the two strings are compared as they stand.
  return e1 || e2 ? a == b : pa == pb;
}

// What stands under a path that the table cannot be written to, or empty.
std::string pathProblem(const std::string& path, const std::vector<std::pair<std::string, std::string>>& inputs,
                        const std::vector<std::string>& resultFiles) {
  // These two loops are what protects an existing input or result file: it would pass the kind
  // checks below as a regular file. An input with an empty name is skipped.
  for (const auto& [role, name] : inputs)
    if (!name.empty() && samePath(path, name))
      return formatText("File conf.txt: outputFile %s names %s (%s), an input of the run, which the published table "
                        "would overwrite.\n",
                        path.c_str(), role.c_str(), name.c_str());
  for (const std::string& name : resultFiles)
    if (samePath(path, name))
      return formatText("File conf.txt: outputFile %s names %s, a result file of the run, which the published table "
                        "would overwrite.\n",
                        path.c_str(), name.c_str());
  const nameKind kind = nameKindOf(path);
  // A link to a folder is reported as a folder, so this test has to come before the one that
  // refuses the remaining links.
  if (kind == nameKind::folder || (kind == nameKind::symbolicLink && targetKindOf(path) == nameKind::folder))
    return formatText(
        "File conf.txt: outputFile %s names a folder; it must name a file, where the published table "
        "is written.\n",
        path.c_str());
  if (kind == nameKind::symbolicLink)
    return formatText(
        "File conf.txt: outputFile %s is a symbolic link; the published table is written only as a "
        "regular file of its own (or straight into a device or FIFO).\n",
        path.c_str());
  // An absent name is accepted, since the table is then created under it.
  if (kind != nameKind::absent && kind != nameKind::regularFile)
    return formatText(
        "File conf.txt: outputFile %s is %s; the published table is written only as a regular file "
        "(or straight into a device or FIFO).\n",
        path.c_str(), nameKind_describe(kind));
  return {};
}
}  // namespace

std::string publishedTableProblem(const config& conf, publicationVariant::layout form, int mode,
                                  const std::vector<std::string>& resultFiles) {
  const std::vector<std::pair<std::string, std::string>> inputs = {{"the configuration", "conf.txt"},
                                                                    {"the data file", conf.dataFile},
                                                                    {"the domain file", conf.domainFile},
                                                                    {"the generalization file", conf.genFile},
                                                                    {"the sensitive-set file", conf.senSetFile}};
  // Settled before pathProblem, which refuses whatever is neither absent nor a regular file and
  // would therefore turn down a device or FIFO.
  if (stagedResultFile::isDirect(conf.outputFile)) {
    if (form == publicationVariant::layout::bucketization)
      return formatText(
          "File conf.txt: outputFile %s is a device or a FIFO, which can take one table, but mode %d "
          "publishes two tables (the quasi-identifier table and the sensitive table).\n",
          conf.outputFile.c_str(), mode);
    return {};
  }
  std::string problem = pathProblem(conf.outputFile, inputs, resultFiles);
  // The sensitive table's path is derived and checked only when the first path has no problem, so
  // the caller gets one message at a time.
  if (problem.empty() && form == publicationVariant::layout::bucketization) {
    const std::string sensitive = sensitiveTablePath(conf.outputFile);
    if (stagedResultFile::isDirect(sensitive))
      return formatText(
          "File conf.txt: the sensitive table's path %s is a device or a FIFO; the published tables "
          "are written only as regular files of their own there.\n",
          sensitive.c_str());
    problem = pathProblem(sensitive, inputs, resultFiles);
  }
  return problem;
}

namespace {
// The code a member publishes: its distorted copy, or its true code (from the
// saved codes when given). A group whose copies are absent publishes its true codes.
struct sensitiveSource {
  // The struct holds a reference and a pointer, not copies, so the data set and the saved codes
  // must outlive it.
  const dataSet& data;
  const std::vector<int>* codes;
  bool distorted;
  // position counts within the group's member list and is not a tuple id; newSenValue is read in
  // the same order as member, whereas the saved codes are indexed by tuple id.
  int operator()(const equivalenceTuple& g, int position) const {
    if (distorted && position < static_cast<int>(g.newSenValue.size())) return g.newSenValue[position].value;
    const int t = g.member[position];
    return codes ? (*codes)[t] : data.tuple[t][data.noOfAttr - 1].value;
  }
};

// The two tables are linked by gNo, the group's index in eqTuple, so both loops must go through
// the groups under the same numbering.
void writeBucketization(const config& conf, const dataSet& data, const equivalenceClass& groups,
                        const sensitiveSource& publishedSensitive) {
  const int noOfQID = data.noOfAttr - 1;
  stagedResultFile qidTable(conf.outputFile);
  FILE* out = qidTable.stream();
  std::fprintf(out, "tuple");
  for (int a = 0; a < noOfQID; ++a) std::fprintf(out, ",qid%d", a);
  std::fprintf(out, ",group\n");
  for (int gNo = 0; gNo < groups.noOfEqTuple(); ++gNo) {
    const equivalenceTuple& g = groups.eqTuple[gNo];
    for (int t : g.member) {
      std::fprintf(out, "%d", t);
      for (int a = 0; a < noOfQID; ++a) std::fprintf(out, ",%d", data.tuple[t][a].value);
      std::fprintf(out, ",%d\n", gNo);
    }
  }
  stagedResultFile senTable(sensitiveTablePath(conf.outputFile));
  out = senTable.stream();
  std::fprintf(out, "group,sensitive,count\n");
  for (int gNo = 0; gNo < groups.noOfEqTuple(); ++gNo) {
    const equivalenceTuple& g = groups.eqTuple[gNo];
    // The ordered map both counts the codes and sorts them. If group 5 publishes the codes 3, 1,
    // 3, its rows are 5,1,1 and 5,3,2.
    std::map<int, int> counts;
    for (int p = 0; p < g.noOfMember(); ++p) ++counts[publishedSensitive(g, p)];
    for (const auto& [value, count] : counts) std::fprintf(out, "%d,%d,%d\n", gNo, value, count);
  }
  // Both commits wait until the last row of the second table has been handed to its stream, so a
  // failure that leaves the function earlier commits neither table.
  qidTable.commit();
  senTable.commit();
}

// groupValues, when given, is indexed by group number without a check, so it needs an entry for
// each group in the present order.
void writeGeneralization(const config& conf, const dataSet& data, const equivalenceClass& groups,
                         const sensitiveSource& publishedSensitive,
                         const std::vector<std::vector<attrValue>>* groupValues) {
  const int noOfQID = data.noOfAttr - 1;
  stagedResultFile table(conf.outputFile);
  FILE* out = table.stream();
  std::fprintf(out, "group");
  // Two columns per attribute: with two QID attributes the header reads
  // group,qid0,qid0_level,qid1,qid1_level,sensitive.
  for (int a = 0; a < noOfQID; ++a) std::fprintf(out, ",qid%d,qid%d_level", a, a);
  std::fprintf(out, ",sensitive\n");
  for (int gNo = 0; gNo < groups.noOfEqTuple(); ++gNo) {
    const equivalenceTuple& g = groups.eqTuple[gNo];
    for (int p = 0; p < g.noOfMember(); ++p) {
      std::fprintf(out, "%d", gNo);
      for (int a = 0; a < noOfQID; ++a) {
        // A group without generalized cells (none computed) publishes its members' own codes.
        const std::vector<attrValue>& value = groupValues ? (*groupValues)[gNo] : g.value;
        // The fallback is decided per attribute: a value list shorter than noOfQID leaves the
        // remaining columns to the member's own cells. Where the list does reach, the rows of a
        // group repeat the same cell.
        const attrValue cell = a < static_cast<int>(value.size()) ? value[a] : data.tuple[g.member[p]][a];
        std::fprintf(out, ",%d,%d", cell.value, cell.level);
      }
      std::fprintf(out, ",%d\n", publishedSensitive(g, p));
    }
  }
  table.commit();
}
}  // namespace

// The result is a copy indexed by tuple id, so a later recoding of the data set does not reach it.
std::vector<int> sensitiveCodesOf(const dataSet& data) {
  std::vector<int> codes(data.noOfTuple);
  for (int t = 0; t < data.noOfTuple; ++t) codes[t] = data.tuple[t][data.noOfAttr - 1].value;
  return codes;
}

// Copies the cells, so the groups' values can be replaced afterwards without changing the result;
// the order is that of eqTuple.
std::vector<std::vector<attrValue>> groupValuesOf(const equivalenceClass& groups) {
  std::vector<std::vector<attrValue>> values;
  values.reserve(groups.eqTuple.size());
  for (const equivalenceTuple& g : groups.eqTuple) values.push_back(g.value);
  return values;
}

void writePublishedTable(const config& conf, const dataSet& data, const equivalenceClass& groups,
                         const publicationVariant& variant, const publicationSnapshot& saved) {
  // Returning here also skips recordCount, so a frame that does not write adds no count of
  // published tuples.
  if (!variant.write) return;
  const bool twoTables = variant.form == publicationVariant::layout::bucketization;
  const sensitiveSource source{data, saved.sensitiveCodes, variant.distortedValues};
  // Sums the group sizes, which is the number of rows in the quasi-identifier table or in the
  // single generalized table; the rows of the sensitive table are not included.
  long long rows = 0;
  for (const equivalenceTuple& g : groups.eqTuple) rows += g.noOfMember();
  recordCount("published_tuples", rows);
  if (twoTables)
    writeBucketization(conf, data, groups, source);
  else
    writeGeneralization(conf, data, groups, source, saved.groupValues);
}
