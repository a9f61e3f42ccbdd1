#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

// The violation listing of signature sets solved side by side, written in set
// order within a fixed memory budget.
//
// Each set writes its records into a stream of its own (open). While the set
// is not the oldest one still to be written, what it writes waits in memory,
// compressed, and counts against the budget that all waiting sets share. Once
// the set's turn has come (every earlier set is written out), or when the
// budget is spent and the set then waits for its turn, what it had buffered
// goes to the listing and the rest of its records follow straight into it.
// The listing is therefore the serial run's byte for byte (with
// --compress-violations each set is still one gzip member, compressed as the
// serial run compresses it), and the buffered listing never holds much more
// than the budget: each set in flight may pass it by what one of its writes
// compresses to (a 64 KB chunk) before it stops to wait, and holds its
// compressor's state (about a third of a megabyte) besides.
class listingOrder {
 public:
  // The memory all waiting sets may hold together.
  static constexpr std::size_t kBudget = std::size_t{64} << 20;

  // One set's records on their way to the listing.
  class setListing;

  // `listing`: the result stream of the listing, written by the set whose
  // turn it is (a worker thread) or by the caller of emit.
  listingOrder(FILE* listing, bool compress, std::size_t budget = kBudget);
  ~listingOrder();
  listingOrder(const listingOrder&) = delete;
  listingOrder& operator=(const listingOrder&) = delete;

  // The record stream of set `index` (counted from 0 in set order); null when
  // there is no memory for it. Close it with fclose when the set has written
  // its records: EOF from that close means that part of them could not be
  // buffered (no memory).
  FILE* open(setListing& set, std::size_t index);

  // The oldest set has ended: writes what it left buffered and passes the turn
  // to the next set. False when the buffered records could not be expanded.
  bool emit(setListing& set);

  // The run stops: sets waiting for their turn give up (their writes fail),
  // so that their workers end.
  void cancel();

  // What the waiting sets hold now, and the most they held at once.
  std::size_t buffered();
  std::size_t mostBuffered();

 private:
  friend class setListing;
  bool isTurnOf(std::size_t index);
  // Counts `bytes` more as held; false when they take the sets beyond the budget.
  bool reserve(std::size_t bytes);
  void release(std::size_t bytes);
  // False when the run was cancelled meanwhile.
  bool waitForTurn(std::size_t index);

  FILE* listing_;
  bool compress_;
  std::size_t budget_;
  std::mutex mutex_;
  std::condition_variable turnChanged_;
  std::size_t turn_ = 0;
  std::size_t buffered_ = 0;
  std::size_t mostBuffered_ = 0;
  bool cancelled_ = false;
};

class listingOrder::setListing {
 public:
  setListing() = default;
  ~setListing();
  setListing(const setListing&) = delete;
  setListing& operator=(const setListing&) = delete;

 private:
  friend class listingOrder;
  static constexpr std::size_t kBlock = std::size_t{64} << 10;

  // The records stream's write and close, and the compressed side's target.
  static ssize_t writeRecords(void* cookie, const char* data, size_t size);
  static int closeRecords(void* cookie);
  static ssize_t writeCompressed(void* cookie, const char* data, size_t size);

  void keep(const char* data, std::size_t size);
  // Moves what is buffered to the listing; from then on records go there.
  bool goStraight();
  bool goStraightOrThrow();
  bool flushBuffered();
  void freeBuffered();

  listingOrder* order_ = nullptr;
  std::size_t index_ = 0;
  FILE* records_ = nullptr;
  FILE* compressed_ = nullptr;  // the gzip member the records go through, or null once straight (plain listing)
  FILE* target_ = nullptr;      // what the gzip member writes into: buffered, or the listing
  bool straight_ = false;
  bool overBudget_ = false;
  bool failed_ = false;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t size_ = 0;  // bytes in blocks_
  std::size_t counted_ = 0;
};
