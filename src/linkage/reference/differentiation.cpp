// Reference only: no run mode uses this; the tests check the flat system against the equation trees built on it.
#include "linkage/reference/differentiation.h"

#include <utility>
#include <vector>

namespace {

bool isVariable(const literal* lit, int v) { return !lit->isConstant && lit->value == static_cast<float>(v); }

// A derivative that is no term, or the single constant 0.0, contributes nothing
// to a sum.
bool isZeroDerivative(const term* d) { return !d || (d->lit && d->lit->isConstant && d->lit->value == 0.0f); }

// The quotient rule needs a complete tree on both sides of the products, so a
// null derivative (possible only for a single-literal operand) becomes 0.0.
std::unique_ptr<term> derivativeOrZero(const term* t, int v) {
  auto d = term_differentiate(t, v);
  return d ? std::move(d) : makeConstant(0.0f);
}

// Square of a denominator. The square is carried by the term power, which a
// single-literal term does not apply, so such a denominator is first wrapped
// in a one-operand term (which evaluates to its operand).
std::unique_ptr<term> squareOf(const term* b) {
  auto copy = term_clone(b);
  if (copy->lit) {
    std::vector<std::unique_ptr<term>> wrapped;
    wrapped.push_back(std::move(copy));
    return makeOperation(std::move(wrapped), {}, 2);
  }
  copy->power = copy->power * 2;
  return copy;
}

}  // namespace

std::unique_ptr<term> term_differentiate(const term* t, int v) {
  if (t->lit) return term_diffTermWithOneLiteral(t, v);
  if (t->operand.empty()) return makeConstant(0.0f);
  // A lone operand without a join is its operand's value.
  if (t->operand.size() == 1) return term_differentiate(t->operand[0].get(), v);
  switch (t->op[0]) {
    case TERM_OP_ADD:
    case TERM_OP_SUB:
      return term_differentiateAddMinus(t, v);
    case TERM_OP_MUL:
      return term_differentiateMultiplication(t, v);
    case TERM_OP_DIV:
      return term_differentiateDivide(t, v);
    default:
      return nullptr;  // no other code occurs in the equation systems
  }
}

int term_isExist(const term* t, int v) {
  if (t->lit) return isVariable(t->lit.get(), v) ? 1 : 0;
  for (const auto& operand : t->operand)
    if (term_isExist(operand.get(), v)) return 1;
  return 0;
}

int term_isConstantMultiplyDivision(const term* t) {
  if (t->lit || t->operand.size() != 2 || t->op[0] != TERM_OP_MUL) return 0;
  const term* factor = t->operand[0].get();
  const term* quotient = t->operand[1].get();
  if (!factor->lit || !factor->lit->isConstant) return 0;
  if (quotient->lit || quotient->operand.size() != 2 || quotient->op[0] != TERM_OP_DIV) return 0;
  return 1;
}

std::unique_ptr<term> term_diffTermWithOneLiteral(const term* t, int v) {
  const literal* lit = t->lit.get();
  if (lit->isConstant || !isVariable(lit, v)) return nullptr;
  if (lit->power == 1) return makeConstant(1.0f);
  return makeUniformOperation(termList(makeConstant(static_cast<float>(lit->power)), makeVariable(v, lit->power - 1)),
                              TERM_OP_MUL);
}

// The result keeps the surviving derivatives in input order with their signs
// as operator codes. When the first survivor is subtracted, the sum starts
// from the constant 0.0: (0.0, d1, d2, ...) with codes (-, +/-, ...) evaluates
// as ((0.0 - d1) +/- d2) ..., which is -d1 exactly, so no sign has to be
// pushed into the derivative trees themselves.
std::unique_ptr<term> term_differentiateAddMinus(const term* t, int v) {
  std::vector<std::unique_ptr<term>> survivors;
  std::vector<int> signs;  // TERM_OP_ADD or TERM_OP_SUB per survivor
  for (std::size_t i = 0; i < t->operand.size(); ++i) {
    const term* operand = t->operand[i].get();
    auto d = operand->lit ? term_diffTermWithOneLiteral(operand, v) : term_differentiate(operand, v);
    if (isZeroDerivative(d.get())) continue;
    survivors.push_back(std::move(d));
    signs.push_back(i == 0 ? TERM_OP_ADD : t->op[i - 1]);
  }
  if (survivors.empty()) return makeConstant(0.0f);
  if (signs[0] == TERM_OP_ADD) {
    if (survivors.size() == 1) return std::move(survivors[0]);
    return makeOperation(std::move(survivors), std::vector<int>(signs.begin() + 1, signs.end()));
  }
  std::vector<std::unique_ptr<term>> operands;
  operands.reserve(survivors.size() + 1);
  operands.push_back(makeConstant(0.0f));
  for (auto& d : survivors) operands.push_back(std::move(d));
  return makeOperation(std::move(operands), std::move(signs));
}

std::unique_ptr<term> term_differentiateMultiplication(const term* t, int v) {
  if (!term_isExist(t, v)) return makeConstant(0.0f);
  if (term_isConstantMultiplyDivision(t)) {
    return makeUniformOperation(
        termList(makeConstant(t->operand[0]->lit->value), term_differentiateDivide(t->operand[1].get(), v)),
        TERM_OP_MUL);
  }
  // Monomial: coefficient, then every factor but the constant, with v's
  // power lowered by one (and dropped at power 1).
  float k = 1.0f;
  std::vector<std::unique_ptr<term>> kept;
  for (const auto& factor : t->operand) {
    const literal* lit = factor->lit.get();
    if (!lit) {
      kept.push_back(term_clone(factor.get()));
      continue;
    }
    if (lit->isConstant) {
      k = lit->value;
    } else if (!isVariable(lit, v)) {
      kept.push_back(term_clone(factor.get()));
    } else if (lit->power != 1) {
      kept.push_back(makeVariable(v, lit->power - 1));
      k = static_cast<float>(lit->power) * k;
    }
  }
  if (kept.empty()) return makeConstant(k);
  std::vector<std::unique_ptr<term>> operands;
  operands.reserve(kept.size() + 1);
  operands.push_back(makeConstant(k));
  for (auto& factor : kept) operands.push_back(std::move(factor));
  return makeUniformOperation(std::move(operands), TERM_OP_MUL);
}

std::unique_ptr<term> term_differentiateDivide(const term* t, int v) {
  if (!term_isExist(t, v)) return makeConstant(0.0f);
  const term* a = t->operand[0].get();
  const term* b = t->operand[1].get();
  auto p = makeUniformOperation(termList(term_clone(b), derivativeOrZero(a, v)), TERM_OP_MUL);
  auto q = makeUniformOperation(termList(term_clone(a), derivativeOrZero(b, v)), TERM_OP_MUL);
  auto numerator = makeUniformOperation(termList(std::move(p), std::move(q)), TERM_OP_SUB);
  return makeUniformOperation(termList(std::move(numerator), squareOf(b)), TERM_OP_DIV);
}
