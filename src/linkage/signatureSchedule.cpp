#include "linkage/signatureSchedule.h"

#include <deque>
#include <memory>
#include <new>
#include <utility>

#include "linkage/allocatorTuning.h"
#include "linkage/listingOrder.h"
#include "linkage/memoryStream.h"
#include "linkage/orderedPool.h"
#include "services/gzipStream.h"
#include "services/memoryLimits.h"
#include "services/runtime.h"
#include "services/textFormat.h"

namespace {

void announceSize(int size) { std::fprintf(progressStream(), " ~~~~ Processing signature of size %d...\n", size); }

std::string runSerially(sigGroupGroup first, const setLevelBuilder& next, const setSolver& solve, FILE* listing,
                        bool compress) {
  sigGroupGroup level = std::move(first);
  for (int size = 1; level.count() >= 1; ++size) {
    announceSize(size);
    for (int index = 0; index < level.count(); ++index) {
      FILE* records = compress ? openGzipMember(listing) : listing;
      if (!records) return memoryLimits_outOfMemoryLine("compressing the violation listing");
      setContribution contribution;
      {
        scheduledSet set(level.items[index], size, index, level.count(), nullptr);
        contribution = solve(set, records);
      }
      if (compress && std::fclose(records) != 0 && contribution.error.empty())
        contribution.error = memoryLimits_outOfMemoryLine("compressing the violation listing");
      if (!contribution.error.empty()) return contribution.error;
      if (contribution.take) contribution.take();
    }
    level = next(level);
  }
  return {};
}

// One set on its way through the pool: its own buffers and contribution.
struct setJob {
  std::shared_ptr<const sigGroupGroup> level;  // kept alive until the set has run
  int size = 0, index = 0;
  std::size_t number = 0;  // the set's place among all sets of the run
  memoryStream out;
  listingOrder::setListing records;
  setContribution contribution;
};

class parallelRun {
 public:
  parallelRun(const setLevelBuilder& next, const setSolver& solve, FILE* listing,
              const signatureScheduleSettings& settings)
      : next_(next),
        solve_(solve),
        emitTo_(progressStream()),
        order_(listing, settings.compressRecords),
        gate_(settings.residentMemory, memoryLimits_addressSpaceUsed, memoryLimits_addressSpaceLimit()),
        pool_(settings.workers, 4 * settings.workers, [this](bool oldest) { return gate_.admit(oldest); }) {
    // Before any set runs, and so before any worker allocates.
    allocatorTuning::limitArenas(memoryLimits_addressSpaceLimit());
    gate_.onBuilt([this] { pool_.reconsider(); });
  }

  // The next size is built from this one once every set of this size has
  // started, and queued behind them: the workers then go on into the next
  // size while the last sets of this one finish, and the signatures of two
  // sizes are held together only for that end of a size, when few sets are
  // being solved, rather than all along.
  std::string run(sigGroupGroup first) {
    auto level = std::make_shared<const sigGroupGroup>(std::move(first));
    int size = 1;
    std::size_t levelEnd = submitLevel(level, size);  // this size's sets end at this position
    std::shared_ptr<const sigGroupGroup> upcoming;
    std::size_t upcomingEnd = levelEnd;
    auto queueNext = [&] {
      upcoming = std::make_shared<const sigGroupGroup>(next_(*level));
      upcomingEnd = levelEnd + submitLevel(upcoming, size + 1);
    };
    while (emitted_ < levelEnd) {
      if (!upcoming && pool_.startedCount() >= levelEnd) queueNext();
      if (std::string error = emitOldest(); !error.empty()) {
        order_.cancel();  // sets waiting for their turn give up, so that the workers end
        pool_.stop();
        return error;
      }
      if (emitted_ == levelEnd) {
        if (!upcoming) queueNext();
        level = std::move(upcoming);
        upcoming.reset();
        ++size;
        levelEnd = upcomingEnd;
      }
    }
    return {};
  }

 private:
  std::size_t submitLevel(const std::shared_ptr<const sigGroupGroup>& sets, int size) {
    for (int index = 0; index < sets->count(); ++index) {
      setJob& job = jobs_.emplace_back();
      job.level = sets;
      job.size = size;
      job.index = index;
      job.number = submitted_++;
      pool_.submit([this, &job](int) { solveJob(job); });
    }
    return static_cast<std::size_t>(sets->count());
  }

  // On a worker thread. The records wait compressed, within the budget of the
  // listing order (listingOrder.h): a set's listing can run to megabytes, and
  // many sets may be waiting behind a slow one. Every failure here (memory
  // that runs out, a buffer that cannot grow) becomes the set's error, which
  // stops the run at the set's turn.
  void solveJob(setJob& job) {
    {
      scheduledSet set(job.level->items[job.index], job.size, job.index, job.level->count(), &gate_);
      FILE* records = job.out.open() ? order_.open(job.records, job.number) : nullptr;
      if (!records) {
        job.contribution.error = memoryLimits_outOfMemoryLine("buffering the output of a signature set");
      } else {
        try {
          progressRedirect redirect(job.out.stream());
          job.contribution = solve_(set, records);
        } catch (const std::bad_alloc&) {
          job.contribution.error = memoryLimits_outOfMemoryLine(
              formatText("solving signature set %d of size %d", job.index, job.size).c_str());
        }
        if (std::fclose(records) != 0 && job.contribution.error.empty())
          job.contribution.error = memoryLimits_outOfMemoryLine("buffering the violation listing");
      }
      if (job.out.stream() && std::ferror(job.out.stream()) && job.contribution.error.empty())
        job.contribution.error = memoryLimits_outOfMemoryLine("buffering the progress lines of a signature set");
    }
    job.out.finish();
    job.level.reset();
    // What the set freed goes back to the system, so that the gate reads what is held.
    allocatorTuning::releaseFreeMemory();
  }

  // Emits the oldest set: its lines, its records and its contribution.
  std::string emitOldest() {
    pool_.waitFor(emitted_);
    setJob& job = jobs_.front();
    if (job.index == 0) {
      progressRedirect redirect(emitTo_);
      announceSize(job.size);
    }
    job.out.copyTo(emitTo_);
    if (!job.contribution.error.empty()) return job.contribution.error;
    if (!order_.emit(job.records)) return memoryLimits_outOfMemoryLine("expanding the buffered violation listing");
    if (job.contribution.take) job.contribution.take();
    jobs_.pop_front();
    pool_.release();
    ++emitted_;
    return {};
  }

  const setLevelBuilder& next_;
  const setSolver& solve_;
  FILE* emitTo_;               // the calling thread's progress stream
  allocatorTuning allocator_;  // before the pool, so that it is put back after the workers end
  listingOrder order_;         // before the pool: the workers write through it
  memoryGate gate_;
  std::deque<setJob> jobs_;  // stable addresses; the oldest not yet emitted first
  std::size_t emitted_ = 0;
  std::size_t submitted_ = 0;
  orderedPool pool_;  // last: its workers end before what they use goes
};

}  // namespace

std::string signatureSchedule_run(sigGroupGroup first, const setLevelBuilder& next, const setSolver& solve,
                                  FILE* listing, const signatureScheduleSettings& settings) {
  if (settings.workers == 1) return runSerially(std::move(first), next, solve, listing, settings.compressRecords);
  parallelRun run(next, solve, listing, settings);
  return run.run(std::move(first));
}
