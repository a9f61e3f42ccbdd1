/*
 * Stores rows of cells in one flat array of codes and a second one of levels that stays empty
 * until a level other than 0 is written. Once held, levels_ has one entry for each entry of
 * values_, and both are indexed by row * width + attribute. Reads go through cellRow views, writes
 * through the reference types, which start the level array when needed.
 */
#include "setup/tupleTable.h"

cellRow::operator std::vector<attrValue>() const {
  std::vector<attrValue> cells(size_);
  for (int a = 0; a < size_; ++a) cells[a] = (*this)[a];
  return cells;
}

bool operator==(const cellRow& a, const cellRow& b) {
  if (a.size() != b.size()) return false;
  for (int i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

// The explicit cellRow selects the overload for two views; comparing with b directly would call
// this operator again.
bool operator==(const cellRow& a, const std::vector<attrValue>& b) { return a == cellRow(b); }

tupleTable::tupleTable(const std::vector<std::vector<attrValue>>& rows) {
  for (const std::vector<attrValue>& row : rows) push_back(row);
}

tupleTable::cellRef::operator attrValue() const { return attrValue{value, static_cast<int>(level)}; }

tupleTable::cellRef& tupleTable::cellRef::operator=(const attrValue& c) {
  // value is a reference into values_ and is valid only until that array reallocates; level finds
  // its entry by index at each use.
  value = c.value;
  level = c.level;
  return *this;
}

tupleTable::levelRef& tupleTable::levelRef::operator=(int level) {
  std::vector<int>& levels = table_->levels_;
  if (levels.empty()) {
    // Writing 0 where no levels are held changes nothing, so the array is not created for it.
    if (level == 0) return *this;
    levels.assign(table_->values_.size(), 0);
  }
  levels[index_] = level;
  return *this;
}

tupleTable::cellRef tupleTable::rowRef::operator[](int a) const {
  const size_t i = row_ * table_->width_ + a;
  return cellRef{table_->values_[i], levelRef(table_, i)};
}

void tupleTable::reserve(size_t rows, int width) { values_.reserve(rows * static_cast<size_t>(width)); }

void tupleTable::push_back(cellRow row) {
  // The first row fixes the width; a table's rows all have it.
  if (rows_ == 0) width_ = row.size();
  for (int a = 0; a < width_; ++a) {
    const attrValue c = a < row.size() ? row[a] : attrValue{};
    values_.push_back(c.value);
    if (!levels_.empty()) {
      levels_.push_back(c.level);
    } else if (c.level != 0) {
      // values_ already holds the new cell, so this covers all earlier cells too: in a table of
      // width 2, level 3 on the fourth cell gives 0, 0, 0, 3.
      levels_.assign(values_.size(), 0);
      levels_.back() = c.level;
    }
  }
  ++rows_;
}

void tupleTable::assign(size_t n, cellRow row) {
  clear();
  values_.reserve(n * row.size());
  for (size_t t = 0; t < n; ++t) push_back(row);
  // With no rows added, the width still has to come from the given row.
  if (n == 0) width_ = row.size();
}

void tupleTable::resize(size_t n, cellRow row) {
  if (n <= rows_) {
    rows_ = n;
    values_.resize(n * width_);
    if (!levels_.empty()) levels_.resize(n * width_);
    return;
  }
  while (rows_ < n) push_back(row);
}

void tupleTable::clear() {
  width_ = 0;
  rows_ = 0;
  values_.clear();
  levels_.clear();
}

bool operator==(const tupleTable& a, const std::vector<std::vector<attrValue>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t t = 0; t < a.size(); ++t)
    if (!(a[t] == b[t])) return false;
  return true;
}
