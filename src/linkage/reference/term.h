// Reference only: no run mode uses this; the tests check the flat system against the equation trees built on it.
#pragma once

// Symbolic expressions in numbered probability variables.
//
// A `literal` is a leaf: a constant, or a variable raised to an integer power.
// A `term` is either a single literal or an ordered list of operand terms
// joined by operator codes, with an integer power on the whole. Every term
// owns its nodes (std::unique_ptr), trees never share nodes, and releasing a
// term (its destructor) releases everything below it exactly once.
//
// Evaluation is single precision and strictly left to right with no operator
// precedence: operands (1, 2, 3) joined by (+, *) give (1 + 2) * 3 = 9. That
// order, and the rounding to float after every operation, is part of the
// results and must not be "simplified".

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Operator codes joining two operands.
constexpr int TERM_OP_ADD = 1;
constexpr int TERM_OP_SUB = 2;
constexpr int TERM_OP_MUL = 3;
constexpr int TERM_OP_DIV = 4;

struct literal {
  int isConstant = 0;  // 1: constant; 0: variable
  float value = 0;     // the constant, or the variable's number (an exact integer)
  int power = 1;       // exponent of a variable; a constant ignores it
};

struct term {
  // Set for a single-literal term; then `operand` and `op` are empty.
  std::unique_ptr<literal> lit;
  // The operands, in order, of a multi-operand term.
  std::vector<std::unique_ptr<term>> operand;
  // op[i] joins the value folded over operands 0..i with operand i+1; it has
  // one entry fewer than `operand`.
  std::vector<int> op;
  // Power of the whole multi-operand term. A single-literal term keeps 1:
  // the exponent of a single variable is its literal's power.
  int power = 1;

  // 1 for a single-literal term, otherwise the number of operands (0 for a
  // fresh, still empty node).
  int noOfOperand() const { return lit ? 1 : static_cast<int>(operand.size()); }
};

// ---- Construction -------------------------------------------------------

// New literal: variable number 0 with power 1.
std::unique_ptr<literal> literal_new();
// New constant literal with value c.
std::unique_ptr<literal> literal_createLiteralFromConstant(float c);
// New variable literal for variable `number` raised to `power`.
std::unique_ptr<literal> literal_createLiteralFromVariable(int number, int power);

// New empty term: no literal, no operands, power 1.
std::unique_ptr<term> term_new();
// New single-literal term that takes ownership of `lit`.
std::unique_ptr<term> term_createTermFromLiteral(std::unique_ptr<literal> lit);

// Convenience constructors.
std::unique_ptr<term> makeConstant(float c);
std::unique_ptr<term> makeVariable(int number, int power = 1);
// Multi-operand term. `ops` holds one code per join (operands.size() - 1
// entries); a trailing extra code, as an operand-length code list carries, is
// accepted and dropped since it is never read.
std::unique_ptr<term> makeOperation(std::vector<std::unique_ptr<term>> operands, std::vector<int> ops, int power = 1);
// Multi-operand term joined by the same code throughout (e.g. a product).
std::unique_ptr<term> makeUniformOperation(std::vector<std::unique_ptr<term>> operands, int code, int power = 1);

// Builds a vector of owned terms from move-only arguments:
// termList(makeConstant(2), makeVariable(0)).
template <class... T>
std::vector<std::unique_ptr<term>> termList(T&&... terms) {
  std::vector<std::unique_ptr<term>> list;
  list.reserve(sizeof...(terms));
  (list.push_back(std::forward<T>(terms)), ...);
  return list;
}

// ---- Evaluation ---------------------------------------------------------

// Value of the literal at x: a constant's value, or x[n]^p for variable n,
// computed as 1.0f multiplied by x[n] p times (p <= 0 gives 1.0f).
float literal_returnValueFromLiteral(const literal* lit, const float* x);
// a op b rounded to float; an unknown code gives -1.0f.
float term_combineOperand(float a, float b, int op);
// The term's literal when it is a single-literal term, otherwise null.
const literal* term_getLiteral(const term* t);
literal* term_getLiteral(term* t);
// Value of the term at x. A single literal yields its value (the term's power
// is not applied); otherwise the operands are folded left to right and the
// result raised to the term's power by repeated multiplication from 1.0f. An
// empty term folds to 0.0f. Recursive; allocates nothing.
float term_calculateValue(const term* t, const float* x);

// ---- Copies -------------------------------------------------------------

// Copies all three fields of src into dst.
void literal_copy(literal* dst, const literal* src);
// Makes dst (a fresh empty term) a single-literal term holding a new copy of
// src's literal; src must be a single-literal term.
void term_copySingle(term* dst, const term* src);
// Deep copy sharing no node with t; null for null.
std::unique_ptr<term> term_clone(const term* t);

// Release is the destructor of std::unique_ptr<term>: there is no separate
// term_free.

// ---- Diagnostics --------------------------------------------------------

// Readable form for logs and tests: constants as "%.9g", variables as "x3" or
// "x3^2", multi-operand terms as "(a + b * c)" with "^p" when the power is not
// 1 and "?" for an unknown code, "()" for an empty term and "null" for null.
std::string term_describe(const term* t);
