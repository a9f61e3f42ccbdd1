/*
 * Turns the text form of a privacy model into checked parameters, and those parameters into a
 * callable that accepts or rejects one group from its size, its count of in-range members and its
 * sensitive counts. One syntax table drives the parsing, the error messages and the writing back
 * of text. The guarantee builders pair such a callable with a sentence describing it and the group
 * size it asks for. Several of the callables keep work buffers behind shared pointers, so copies
 * of one callable share them and must not run at the same time.
 */
#include "anonymize/privacyModels.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "anonymize/emdDistance.h"
#include "anonymize/tcloseness.h"

namespace {

using family = privacyModel::family;

// The parser checks the number of colon-separated parts against noOfParameter but shows parameters
// in its messages, so the two must agree: "C:L" goes with 2.
struct modelSyntax {
  const char* name;
  family kind;
  const char* parameters;  // as the usage writes them
  int noOfParameter;
};

// Each family needs a row here: parsing finds models by these names, and syntaxOf falls back to
// the first row for a kind it does not find.
constexpr modelSyntax kSyntax[] = {
    {"k-anonymity", family::kAnonymity, "K", 1},
    {"distinct-l-diversity", family::distinctDiversity, "L", 1},
    {"entropy-l-diversity", family::entropyDiversity, "L", 1},
    {"recursive-l-diversity", family::recursiveDiversity, "C:L", 2},
    {"t-closeness", family::tCloseness, "T", 1},
    {"t-closeness-ordered", family::tClosenessOrdered, "T", 1},
    {"t-closeness-greedy", family::tClosenessGreedy, "T", 1},
    {"alpha-k", family::alphaK, "ALPHA:K", 2},
};

const modelSyntax& syntaxOf(family kind) {
  for (const modelSyntax& s : kSyntax)
    if (s.kind == kind) return s;
  return kSyntax[0];
}

std::string modelList() {
  std::string list;
  const int n = static_cast<int>(std::size(kSyntax));
  for (int i = 0; i < n; ++i) {
    if (i > 0) list += i + 1 == n ? " and " : ", ";
    list += std::string(kSyntax[i].name) + ":" + kSyntax[i].parameters;
  }
  return list;
}

// Accepts the whole string or nothing: strtol stops at the first character it cannot use, so "5x"
// leaves end on 'x' and fails. Leading blanks and a sign are accepted. On failure out keeps its
// value.
bool readWhole(const std::string& text, int& out) {
  if (text.empty()) return false;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

// Same whole-string rule as readWhole. strtod also understands "inf" and "nan" and returns
// infinity on overflow; the isfinite check turns all of these away, so the range checks in the
// parser need not consider NaN.
bool readReal(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// The shortest decimal that reads back as the same double.
std::string shortestText(double v) {
  char text[40];
  // 17 significant digits are enough for any double to read back exactly, so the loop always ends
  // with a faithful text; 0.2 already stops at one digit.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  return text;
}

// Families whose first parameter is a whole number. It is stored in the double field without loss,
// since a double holds every 32-bit int exactly, and can be cast back.
bool isWholeFamily(family kind) { return kind == family::kAnonymity || kind == family::distinctDiversity; }

}  // namespace

std::string privacyModel::text() const {
  const std::string name = syntaxOf(kind).name;
  switch (kind) {
    case family::kAnonymity:
    case family::distinctDiversity:
      return name + ":" + std::to_string(static_cast<int>(number));
    case family::recursiveDiversity:
    case family::alphaK:
      return name + ":" + shortestText(number) + ":" + std::to_string(second);
    default:
      return name + ":" + shortestText(number);
  }
}

// A lower bound only: a group of this size can still fail the model, for example when its members
// share one sensitive code.
int privacyModel::smallestGroup() const {
  switch (kind) {
    case family::kAnonymity:
    case family::distinctDiversity:
      return static_cast<int>(number);
    case family::entropyDiversity:
      // An entropy of ln L needs at least ceil(L) distinct codes.
      return static_cast<int>(std::ceil(number));
    case family::recursiveDiversity:
    case family::alphaK:
      return second;
    default:
      return 1;
  }
}

// Works on a local model and assigns the output only at the end, so a failed parse leaves the
// caller's model untouched; problem is written only on failure.
bool parsePrivacyModel(const std::string& text, privacyModel& model, std::string& problem) {
  std::vector<std::string> part;
  size_t start = 0;
  // Splits at every colon and keeps empty parts: "alpha-k:0.5:3" gives three parts, and
  // "k-anonymity:" gives two, so it passes the count check and is rejected when the empty K is
  // read.
  for (size_t colon = text.find(':'); colon != std::string::npos; colon = text.find(':', start)) {
    part.push_back(text.substr(start, colon - start));
    start = colon + 1;
  }
  part.push_back(text.substr(start));
  const modelSyntax* syntax = nullptr;
  for (const modelSyntax& s : kSyntax)
    if (part[0] == s.name) syntax = &s;
  if (!syntax) {
    problem = "unknown privacy model \"" + text + "\"; the models are " + modelList();
    return false;
  }
  const std::string usage = std::string(syntax->name) + ":" + syntax->parameters;
  if (static_cast<int>(part.size()) != syntax->noOfParameter + 1) {
    problem = "\"" + text + "\" is not of the form " + usage;
    return false;
  }
  privacyModel m;
  m.kind = syntax->kind;
  const auto fail = [&](const char* what) {
    problem = "\"" + text + "\" (" + usage + "): " + what;
    return false;
  };
  // The whole-number families go through an int first, so "k-anonymity:2.5" is refused rather than
  // truncated. For the others, the condition of the else branch itself stores the value in
  // m.number.
  if (isWholeFamily(m.kind)) {
    int whole = 0;
    if (!readWhole(part[1], whole) || whole < 1)
      return fail(m.kind == family::kAnonymity ? "K must be a whole number of at least 1"
                                               : "L must be a whole number of at least 1");
    m.number = whole;
  } else if (!readReal(part[1], m.number)) {
    return fail(m.kind == family::recursiveDiversity ? "C must be a number"
                : m.kind == family::alphaK           ? "ALPHA must be a number"
                : m.kind == family::entropyDiversity ? "L must be a number"
                                                     : "T must be a number");
  }
  switch (m.kind) {
    case family::entropyDiversity:
      if (m.number < 1) return fail("L must be at least 1");
      break;
    case family::recursiveDiversity:
      if (!(m.number > 0)) return fail("C must be greater than 0");
      // The recursive test starts its sum at index L - 1 and reads the largest count, so it relies
      // on L being at least 1.
      if (!readWhole(part[2], m.second) || m.second < 1) return fail("L must be a whole number of at least 1");
      break;
    case family::alphaK:
      if (m.number < 0 || m.number > 1) return fail("ALPHA must lie between 0 and 1");
      if (!readWhole(part[2], m.second) || m.second < 1) return fail("K must be a whole number of at least 1");
      break;
    case family::tCloseness:
    case family::tClosenessOrdered:
    case family::tClosenessGreedy:
      if (m.number < 0) return fail("T must be at least 0");
      break;
    default:
      break;
  }
  model = m;
  return true;
}

// The returned test expects dist to hold one count per entry of wholeDist wherever it reads dist,
// and noOfMember to be the group's size. Only the alpha-k test looks at noOfSen, and only the
// t-closeness tests use the values in wholeDist; the diversity tests need just its length.
groupTest privacyModelTest(const privacyModel& model, const std::vector<int>& wholeDist,
                           const genHierarchy& senHierarchy) {
  const int c = static_cast<int>(wholeDist.size());
  int noOfTuple = 0;
  for (int count : wholeDist) noOfTuple += count;
  switch (model.kind) {
    case family::kAnonymity: {
      const int k = static_cast<int>(model.number);
      return [k](int noOfMember, int, const int*) { return noOfMember >= k; };
    }
    case family::distinctDiversity: {
      const int l = static_cast<int>(model.number);
      return [l, c](int, int, const int* dist) {
        int distinct = 0;
        for (int v = 0; v < c; ++v) distinct += dist[v] > 0;
        return distinct >= l;
      };
    }
    case family::entropyDiversity: {
      // A group of exactly L equally frequent codes has entropy ln L up to
      // rounding; the tolerance lets it pass.
      const double bound = std::log(model.number) - 1e-12;
      return [bound, c](int noOfMember, int, const int* dist) {
        double entropy = 0;
        // Absent codes are skipped because 0 * log(0) is NaN. Counts {2, 1, 1} give about 1.04,
        // which passes L = 2 (0.69) but fails L = 3 (1.10) although three codes are present.
        for (int v = 0; v < c; ++v)
          if (dist[v] > 0) {
            const double share = static_cast<double>(dist[v]) / noOfMember;
            entropy -= share * std::log(share);
          }
        return entropy >= bound;
      };
    }
    case family::recursiveDiversity: {
      const double cFactor = model.number;
      const int l = model.second;
      // The lambda's call operator is const, so the buffer sits behind a pointer to stay writable;
      // it also keeps its capacity from one group to the next.
      auto counts = std::make_shared<std::vector<int>>();
      return [cFactor, l, c, counts](int, int, const int* dist) {
        std::vector<int>& r = *counts;
        r.clear();
        for (int v = 0; v < c; ++v)
          if (dist[v] > 0) r.push_back(dist[v]);
        std::sort(r.begin(), r.end(), [](int a, int b) { return a > b; });
        // Must come before r[0] is read: with L at least 1, it also rejects a group without any
        // counts.
        if (static_cast<int>(r.size()) < l) return false;
        long long tail = 0;
        for (size_t i = l - 1; i < r.size(); ++i) tail += r[i];
        // The comparison is strict. Counts {5, 3, 2} with L = 2 have a tail of 3 + 2 = 5, so C =
        // 1.5 passes (5 < 7.5) and C = 1 fails (5 < 5).
        return r[0] < cFactor * static_cast<double>(tail);
      };
    }
    case family::tCloseness: {
      auto distance = std::make_shared<hierarchicalDistance>(senHierarchy, c);
      auto whole = std::make_shared<std::vector<int>>(wholeDist);
      const double t = model.number;
      return [distance, whole, noOfTuple, t](int noOfMember, int, const int* dist) {
        // A distance exactly equal to t passes.
        return !((*distance)(whole->data(), noOfTuple, dist, noOfMember) > t);
      };
    }
    case family::tClosenessOrdered: {
      auto whole = std::make_shared<std::vector<int>>(wholeDist);
      const double t = model.number;
      return [whole, noOfTuple, c, t](int noOfMember, int, const int* dist) {
        return !(orderedDistance(c, whole->data(), noOfTuple, dist, noOfMember) > t);
      };
    }
    case family::tClosenessGreedy: {
      struct state {
        std::vector<int> whole, wholeCopy, groupCopy;
        std::vector<float> ground;
      };
      // The ground distance table is built once per model, and the two work arrays of c entries
      // are allocated here and reused by every call, so testing a group does not rebuild them.
      auto s = std::make_shared<state>();
      s->whole = wholeDist;
      s->wholeCopy.resize(c);
      s->groupCopy.resize(c);
      s->ground = tclose_groundDistanceTable(senHierarchy, c);
      const double t = model.number;
      return [s, c, noOfTuple, t](int noOfMember, int, const int* dist) {
        const double distance = tclose_distanceWithTable(s->ground, c, noOfTuple, s->whole.data(), dist, noOfMember,
                                                         s->wholeCopy.data(), s->groupCopy.data());
        return !(distance > t);
      };
    }
    case family::alphaK: {
      const double alpha = model.number;
      const int k = model.second;
      return [alpha, k](int noOfMember, int noOfSen, const int*) {
        // The cast rounds the allowance down: with alpha = 0.5, a group of 5 may hold 2 in-range
        // members but not 3. dist is not read.
        return !(noOfMember < k || static_cast<int>(alpha * noOfMember) < noOfSen);
      };
    }
  }
  return [](int, int, const int*) { return true; };
}

// The combined test stops at the first model that rejects the group. An empty list gives a test
// that accepts every group, matching the size of 1 from smallestGroupOf.
groupTest combinedTest(const std::vector<privacyModel>& models, const std::vector<int>& wholeDist,
                       const genHierarchy& senHierarchy) {
  if (models.size() == 1) return privacyModelTest(models[0], wholeDist, senHierarchy);
  std::vector<groupTest> tests;
  for (const privacyModel& m : models) tests.push_back(privacyModelTest(m, wholeDist, senHierarchy));
  return [tests](int noOfMember, int noOfSen, const int* dist) {
    for (const groupTest& t : tests)
      if (!t(noOfMember, noOfSen, dist)) return false;
    return true;
  };
}

privacyModel defaultFullDomainModel(const config& conf) {
  privacyModel m;
  m.kind = family::tClosenessGreedy;
  m.number = conf.t;
  return m;
}

std::string describeModels(const std::vector<privacyModel>& models) {
  std::string text;
  for (size_t i = 0; i < models.size(); ++i) text += (i == 0 ? "" : " and ") + models[i].text();
  return text;
}

// A group must satisfy all models at once, so the largest bound counts: K = 5 with L = 4 gives 5.
int smallestGroupOf(const std::vector<privacyModel>& models) {
  int smallest = 1;
  for (const privacyModel& m : models) smallest = std::max(smallest, m.smallestGroup());
  return smallest;
}

releaseGuarantee anatomyGuarantee(int l, int noOfSenValue) {
  privacyModel distinct;
  distinct.kind = family::distinctDiversity;
  distinct.number = l;
  releaseGuarantee g;
  g.statement = "at least " + std::to_string(l) + " distinct sensitive values per group";
  // The distinct test uses only the length of the count vector, so zeros and an empty hierarchy
  // are enough here.
  g.holds = privacyModelTest(distinct, std::vector<int>(noOfSenValue, 0), genHierarchy{});
  g.smallestGroup = l;
  return g;
}

releaseGuarantee injectorGuarantee(int l, int noOfSenValue, const config& conf) {
  releaseGuarantee g;
  g.statement = "groups of " + std::to_string(l) + " members holding no sensitive value of " +
                std::to_string(conf.senLow) + " .. " + std::to_string(conf.senHigh) + " twice";
  // Clamps the range to codes that exist, so dist is not indexed out of bounds: 2 .. 9 with 6
  // codes checks 2 .. 5. If nothing is left, only the group size decides. The statement still
  // shows the configured range.
  const int low = std::max(conf.senLow, 0), high = std::min(conf.senHigh, noOfSenValue - 1);
  g.holds = [l, low, high](int noOfMember, int, const int* dist) {
    if (noOfMember != l) return false;
    for (int v = low; v <= high; ++v)
      if (dist[v] > 1) return false;
    return true;
  };
  g.smallestGroup = l;
  return g;
}

releaseGuarantee topDownGuarantee(const config& conf) {
  privacyModel alphaK;
  alphaK.kind = family::alphaK;
  alphaK.number = conf.alpha;
  alphaK.second = conf.k;
  releaseGuarantee g;
  // alpha is read in single precision: 6 significant digits show it as written.
  char alpha[32];
  // text() would print the widened value digit for digit, so 0.3 would appear as
  // 0.30000001192092896.
  std::snprintf(alpha, sizeof alpha, "%g", conf.alpha);
  g.statement = std::string("(alpha,k)-anonymity with alpha = ") + alpha + " and k = " + std::to_string(conf.k);
  // The alpha-k test reads neither the table's counts nor the hierarchy, so both can be empty.
  g.holds = privacyModelTest(alphaK, {}, genHierarchy{});
  // A k of 0 or less still yields a smallest group of one member.
  g.smallestGroup = std::max(conf.k, 1);
  return g;
}

// The sentence, the test and the size all come from the same list, so they describe the same set
// of models.
releaseGuarantee fullDomainGuarantee(const std::vector<privacyModel>& models, const std::vector<int>& wholeDist,
                                     const genHierarchy& senHierarchy) {
  releaseGuarantee g;
  g.statement = describeModels(models);
  g.holds = combinedTest(models, wholeDist, senHierarchy);
  g.smallestGroup = smallestGroupOf(models);
  return g;
}
