// Reference only: no run mode uses this; the tests check the flat system against the equation trees built on it.
#include "linkage/reference/term.h"

#include <cstdio>

std::unique_ptr<literal> literal_new() { return std::make_unique<literal>(); }

std::unique_ptr<literal> literal_createLiteralFromConstant(float c) {
  auto lit = literal_new();
  lit->isConstant = 1;
  lit->value = c;
  return lit;
}

std::unique_ptr<literal> literal_createLiteralFromVariable(int number, int power) {
  auto lit = literal_new();
  lit->isConstant = 0;
  // The number goes into the same float field a constant uses. A float holds integers exactly only
  // up to 2^24, and evaluation casts it back to int to index x.
  lit->value = static_cast<float>(number);
  lit->power = power;
  return lit;
}

std::unique_ptr<term> term_new() { return std::make_unique<term>(); }

std::unique_ptr<term> term_createTermFromLiteral(std::unique_ptr<literal> lit) {
  auto t = term_new();
  t->lit = std::move(lit);
  return t;
}

std::unique_ptr<term> makeConstant(float c) { return term_createTermFromLiteral(literal_createLiteralFromConstant(c)); }

std::unique_ptr<term> makeVariable(int number, int power) {
  return term_createTermFromLiteral(literal_createLiteralFromVariable(number, power));
}

std::unique_ptr<term> makeOperation(std::vector<std::unique_ptr<term>> operands, std::vector<int> ops, int power) {
  auto t = term_new();
  // Three operands with three codes keep the first two codes. The empty check stops size() - 1
  // from wrapping around to a huge length. A list that is too short passes through unchanged, so
  // the caller must supply one code per join.
  if (!operands.empty() && ops.size() >= operands.size()) ops.resize(operands.size() - 1);
  t->operand = std::move(operands);
  t->op = std::move(ops);
  t->power = power;
  return t;
}

std::unique_ptr<term> makeUniformOperation(std::vector<std::unique_ptr<term>> operands, int code, int power) {
  // The count is taken before the operands are moved away on the next line.
  std::vector<int> ops(operands.empty() ? 0 : operands.size() - 1, code);
  return makeOperation(std::move(operands), std::move(ops), power);
}

float literal_returnValueFromLiteral(const literal* lit, const float* x) {
  if (lit->isConstant) return lit->value;
  const float base = x[static_cast<int>(lit->value)];
  float result = 1.0f;
  // Repeated multiplication rounds to float at each step, where std::pow could round differently.
  // Power 3 of base 2 runs 1, 2, 4, 8.
  for (int i = 0; i < lit->power; ++i) result = result * base;
  return result;
}

float term_combineOperand(float a, float b, int op) {
  switch (op) {
    case TERM_OP_ADD:
      return a + b;
    case TERM_OP_SUB:
      return a - b;
    case TERM_OP_MUL:
      return a * b;
    case TERM_OP_DIV:
      return a / b;
    default:
      // The fold carries on with this value: 5 and 3 joined by an unknown code, then + 2, give -1
      // + 2 = 1.
      return -1.0f;
  }
}

// A term with exactly one operand also counts 1 but has no literal, so it too yields null.
const literal* term_getLiteral(const term* t) { return t->noOfOperand() == 1 ? t->lit.get() : nullptr; }

literal* term_getLiteral(term* t) { return t->noOfOperand() == 1 ? t->lit.get() : nullptr; }

float term_calculateValue(const term* t, const float* x) {
  if (t->lit) return literal_returnValueFromLiteral(t->lit.get(), x);
  const std::size_t n = t->operand.size();
  // An empty term folds to 0.0.
  float acc = n == 0 ? 0.0f : term_calculateValue(t->operand[0].get(), x);
  // Operands 8, 2, 3 with codes SUB, DIV fold as 8 - 2 = 6, then 6 / 3 = 2. Operand 0 has no code
  // of its own, hence the i - 1.
  for (std::size_t i = 1; i < n; ++i)
    acc = term_combineOperand(acc, term_calculateValue(t->operand[i].get(), x), t->op[i - 1]);
  // A fold of 3 with power 2 gives 1 * 3 * 3 = 9. A power of 0 or less skips the loop and gives 1,
  // even for an empty term.
  float result = 1.0f;
  for (int i = 0; i < t->power; ++i) result = result * acc;
  return result;
}

void literal_copy(literal* dst, const literal* src) {
  dst->isConstant = src->isConstant;
  dst->value = src->value;
  dst->power = src->power;
}

void term_copySingle(term* dst, const term* src) {
  // The new literal replaces whatever dst held, while its operands and codes stay untouched, which
  // is why dst has to be fresh.
  dst->lit = literal_new();
  literal_copy(dst->lit.get(), src->lit.get());
}

std::unique_ptr<term> term_clone(const term* t) {
  if (!t) return nullptr;
  auto copy = term_new();
  if (t->lit) {
    // The term's power is left at 1 here, which changes no value because evaluation ignores it for
    // a single literal.
    term_copySingle(copy.get(), t);
    return copy;
  }
  copy->op = t->op;
  copy->operand.reserve(t->operand.size());
  // A null operand is cloned as null, so positions still line up with the codes in op.
  for (const auto& operand : t->operand) copy->operand.push_back(term_clone(operand.get()));
  copy->power = t->power;
  return copy;
}

namespace {

// Appends to one shared string through the whole recursion. The buffer holds one formatted number
// at a time, so its size does not limit the depth or length of the result.
void describeInto(const term* t, std::string& out) {
  char buffer[64];
  if (!t) {
    out += "null";
    return;
  }
  if (t->lit) {
    if (t->lit->isConstant) {
      // Nine significant digits are enough to tell any two different floats apart.
      std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(t->lit->value));
    } else if (t->lit->power == 1) {
      std::snprintf(buffer, sizeof buffer, "x%d", static_cast<int>(t->lit->value));
    } else {
      std::snprintf(buffer, sizeof buffer, "x%d^%d", static_cast<int>(t->lit->value), t->lit->power);
    }
    out += buffer;
    return;
  }
  out += '(';
  for (std::size_t i = 0; i < t->operand.size(); ++i) {
    if (i > 0) {
      const int code = t->op[i - 1];
      out += code == TERM_OP_ADD   ? " + "
             : code == TERM_OP_SUB ? " - "
             : code == TERM_OP_MUL ? " * "
             : code == TERM_OP_DIV ? " / "
                                   : " ? ";
    }
    describeInto(t->operand[i].get(), out);
  }
  out += ')';
  if (t->power != 1) {
    std::snprintf(buffer, sizeof buffer, "^%d", t->power);
    out += buffer;
  }
}

}  // namespace

std::string term_describe(const term* t) {
  std::string out;
  describeInto(t, out);
  return out;
}
