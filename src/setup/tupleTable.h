#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <vector>

// One cell: a code and its generalization level (0 = as read).
struct attrValue {
  int value = 0;
  int level = 0;
  bool operator==(const attrValue&) const = default;
};

// A read-only view of one row of cells: a row of a tupleTable, or a vector of
// cells. Cells are read by value.
class cellRow {
 public:
  cellRow(const std::vector<attrValue>& cells)  // NOLINT: a vector of cells is a row
      : cells_(cells.data()), size_(static_cast<int>(cells.size())) {}
  cellRow(const int* values, const int* levels, int size) : values_(values), levels_(levels), size_(size) {}

  int size() const { return size_; }
  int value(int a) const { return cells_ ? cells_[a].value : values_[a]; }
  attrValue operator[](int a) const {
    if (cells_) return cells_[a];
    return attrValue{values_[a], levels_ ? levels_[a] : 0};
  }
  operator std::vector<attrValue>() const;  // NOLINT: a copy of the cells

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = attrValue;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = attrValue;
    iterator(const cellRow* row, int a) : row_(row), a_(a) {}
    attrValue operator*() const { return (*row_)[a_]; }
    iterator& operator++() {
      ++a_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++a_;
      return before;
    }
    bool operator==(const iterator& o) const { return a_ == o.a_; }

   private:
    const cellRow* row_;
    int a_;
  };
  using const_iterator = iterator;
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size_); }

 private:
  const attrValue* cells_ = nullptr;
  const int* values_ = nullptr;
  const int* levels_ = nullptr;
  int size_ = 0;
};

bool operator==(const cellRow& a, const std::vector<attrValue>& b);
bool operator==(const cellRow& a, const cellRow& b);

// The rows of a table, every row of the same number of cells (the first row
// added sets it; a later row of another length is cut to it or filled with
// cells (0, 0)), in two flat arrays: the codes, and their levels, which are
// held only once some level is set to a value other than 0 (a table as read
// has none). A million rows of nine cells take 36 MB.
class tupleTable {
 public:
  tupleTable() = default;
  tupleTable(const std::vector<std::vector<attrValue>>& rows);  // NOLINT: rows of cells are a table
  tupleTable(std::initializer_list<std::vector<attrValue>> rows)
      : tupleTable(std::vector<std::vector<attrValue>>(rows)) {}

  size_t size() const { return rows_; }
  bool empty() const { return rows_ == 0; }
  int width() const { return width_; }

  cellRow operator[](size_t t) const { return cellRow(values_.data() + t * width_, levelsAt(t), width_); }

  // The level of a cell that can be written; the levels are held from the
  // first level other than 0 on.
  class levelRef {
   public:
    levelRef(tupleTable* table, size_t index) : table_(table), index_(index) {}
    operator int() const { return table_->levels_.empty() ? 0 : table_->levels_[index_]; }  // NOLINT
    levelRef& operator=(int level);

   private:
    tupleTable* table_;
    size_t index_;
  };
  // A cell of the table that can be written: its code as an int, its level
  // through levelRef.
  struct cellRef {
    int& value;
    levelRef level;
    operator attrValue() const;  // NOLINT: the cell's value
    cellRef& operator=(const attrValue& c);
    bool operator==(const attrValue& c) const { return static_cast<attrValue>(*this) == c; }
  };
  class rowRef {
   public:
    rowRef(tupleTable* table, size_t row) : table_(table), row_(row) {}
    int size() const { return table_->width_; }
    int value(int a) const { return table_->values_[row_ * table_->width_ + a]; }
    cellRef operator[](int a) const;
    friend bool operator==(const rowRef& a, const rowRef& b) { return cellRow(a) == cellRow(b); }
    operator cellRow() const { return static_cast<const tupleTable&>(*table_)[row_]; }  // NOLINT
    operator std::vector<attrValue>() const { return static_cast<cellRow>(*this); }     // NOLINT

   private:
    tupleTable* table_;
    size_t row_;
  };
  rowRef operator[](size_t t) { return rowRef(this, t); }

  // Room for `rows` rows of `width` cells.
  void reserve(size_t rows, int width);
  void push_back(cellRow row);
  void push_back(const std::vector<attrValue>& row) { push_back(cellRow(row)); }
  void assign(size_t n, cellRow row);
  void resize(size_t n, cellRow row);
  void clear();

  template <class Table, class Row>
  class rowIterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Row;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Row;
    rowIterator(Table* table, size_t t) : table_(table), t_(t) {}
    Row operator*() const { return (*table_)[t_]; }
    rowIterator& operator++() {
      ++t_;
      return *this;
    }
    bool operator==(const rowIterator& o) const { return t_ == o.t_; }

   private:
    Table* table_;
    size_t t_;
  };
  using const_iterator = rowIterator<const tupleTable, cellRow>;
  using iterator = rowIterator<tupleTable, rowRef>;
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, rows_); }
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, rows_); }

 private:
  const int* levelsAt(size_t t) const { return levels_.empty() ? nullptr : levels_.data() + t * width_; }

  int width_ = 0;
  size_t rows_ = 0;
  std::vector<int> values_;
  std::vector<int> levels_;  // empty while every level is 0
};

bool operator==(const tupleTable& a, const std::vector<std::vector<attrValue>>& b);
