#pragma once

// The source pictures of a job list, each read once for all the jobs that
// name the same file: the same device and inode, size and modification time
// (so also through other names and hard links).

#include "cli/job_list.h"
#include "core/bitmap.h"
#include "core/pixel_rect.h"
#include "extract/extract_texture.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/stat.h>

class WorkerPool;

// What tells two source files apart.
struct SourceIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const SourceIdentity &) const = default;
};

// The identity of the file `path` names now; nothing when it cannot be
// looked at (its job then reads it alone, and fails as a single run does).
std::optional<SourceIdentity> sourceIdentity(const QString &path);

// A source read once and drawn for all of its jobs' regions. A job
// raises `loadFailure` where a single run fails at the load, and
// `drawFailure` where it fails drawing the picture. `facts` are the
// picture's as loaded (its focal length read when a job of the group plans
// with it), for the perspective jobs' plans.
struct DrawnSource {
    std::exception_ptr loadFailure;
    std::exception_ptr drawFailure;
    PictureFacts facts;
    Bitmap pixels;
};

// The source rectangle a job samples on a picture as `facts` describe it
// (nothing: it fails on its corners or its plan, and samples nothing).
using JobSampledRect = std::function<std::optional<PixelRect>(const Job &, const PictureFacts &)>;

class SharedSources {
public:
    // Groups `jobs` by the identity of their sources, looked at now,
    // whatever their mappings. A job's region is what `sampledRect` gives
    // once the picture is loaded (for a sweep job its corners' alone, for
    // a perspective job its plan's on that picture).
    SharedSources(const std::vector<Job> &jobs, JobSampledRect sampledRect);
    ~SharedSources();

    // The jobs of group `group`, in the list's order.
    const std::vector<Job> &jobsOf(int group) const;

    // The jobs' indices in the order to start them: each group whole, where
    // its first job is listed, and the jobs of a group in the list's order.
    const std::vector<std::size_t> &startOrder() const { return order_; }

    // The group of job `index` (an index into groups), or -1 when it reads
    // its source alone.
    int groupOf(std::size_t index) const { return groupOf_[index]; }

    // The source job `index` samples: loaded and drawn by the first of its
    // group's jobs to ask, the others waiting for that. Null when the job
    // reads its source alone: it is in no group, or the file is no longer
    // the one the group read (replaced or rewritten since), as then each job
    // after the change reads what the file holds when it starts.
    std::shared_ptr<const DrawnSource> acquire(std::size_t index);

    // Job `index` is done with its source: after the last of its group the
    // picture is let go.
    void release(std::size_t index);

private:
    struct Group;
    std::shared_ptr<const DrawnSource> load(Group &group);

    JobSampledRect sampledRect_;
    std::vector<std::unique_ptr<Group>> groups_;
    std::vector<int> groupOf_;
    std::vector<std::size_t> order_;
    std::unique_ptr<WorkerPool> decodePool_;
};
