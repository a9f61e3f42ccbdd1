// Reference only: no run mode uses this; the tests check the flat system against the equation trees built on it.
#pragma once

// Symbolic differentiation of the expression shapes the equation systems are
// made of: sums and differences, monomials (a product of single literals with
// at most one constant, first, and the variable in at most one factor), a
// constant times a quotient, and quotients of multi-operand terms. These are
// not general rules for arbitrary trees.
//
// A derivative is always a new tree sharing no node with its input; the input
// is not modified. The derivative of a single literal that is a constant or a
// different variable is no term at all (an empty pointer), which stands for
// zero; every other zero derivative is the single constant 0.0.

#include <memory>

#include "linkage/reference/term.h"

// Derivative of t with respect to variable v, dispatched by shape: a single
// literal by the literal rule, otherwise by the first operator code (+ or -:
// sum rule, *: product rule, /: quotient rule). The term's own power plays no
// part: every differentiated term has power 1.
std::unique_ptr<term> term_differentiate(const term* t, int v);

// 1 when a variable literal with number v occurs anywhere in t, else 0.
int term_isExist(const term* t, int v);

// 1 when t has the shape constant * (A / B), else 0.
int term_isConstantMultiplyDivision(const term* t);

// Literal rule: null for a constant or another variable, the constant 1.0 for
// v^1, and the product (e, v^(e-1)) for v^e with e != 1.
std::unique_ptr<term> term_diffTermWithOneLiteral(const term* t, int v);

// Sum rule: the operands' derivatives that are not zero, in input order, each
// with the sign its operand had; the constant 0.0 when none survives.
std::unique_ptr<term> term_differentiateAddMinus(const term* t, int v);

// Product rule: the constant 0.0 when v does not occur; (c, d(A / B)) for the
// shape c * (A / B); otherwise the monomial rule.
std::unique_ptr<term> term_differentiateMultiplication(const term* t, int v);

// Quotient rule: (B * dA - A * dB) / B^2, or the constant 0.0 when v does not
// occur in A / B.
std::unique_ptr<term> term_differentiateDivide(const term* t, int v);
