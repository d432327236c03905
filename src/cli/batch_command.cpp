#include "cli/batch_command.h"

#include "cli/batch_runner.h"
#include "cli/extraction.h"
#include "cli/job_need.h"
#include "cli/memory_limit.h"
#include "cli/output_written.h"
#include "cli/progress_line.h"
#include "cli/shared_sources.h"
#include "core/image_buffer.h"
#include "extract/file_handle.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>

namespace {

// The list's jobs, read from the file or standard input ("-") as it comes.
std::vector<Job> readJobListNamed(const QString &name, int pngLevel, const PerspectiveChoice &perspective)
{
    const bool standardInput = name == QLatin1String("-");
    FileHandle file(standardInput ? -1 : ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC));
    if (!standardInput && !file)
        throw UsageError(QStringLiteral("cannot read the job list %1").arg(name), false);
    return readJobList(standardInput ? STDIN_FILENO : file.get(), name, pngLevel, perspective);
}

// The job from its shared source when it has one, else reading it alone.
JobResult runOneJob(const Job &job, SharedSources &sources, std::size_t index)
{
    const auto start = std::chrono::steady_clock::now();
    const std::shared_ptr<const DrawnSource> shared = sources.acquire(index);
    const ExtractOutcome outcome = shared ? attemptExtractionOn(job.request, *shared) : attemptExtraction(job.request);
    sources.release(index);
    JobResult result;
    result.line = job.line;
    result.source = job.request.source;
    result.output = job.request.output;
    result.summary = outcome.summary;
    result.message = outcome.message;
    result.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    result.texturePixels = outcome.summary ? texturePixels(job.request) : 0;
    return result;
}

} // namespace

int runBatchCommand(const BatchOptions &options, std::ostream &out, std::ostream &err)
{
    std::vector<Job> listed =
        shardOf(readJobListNamed(options.jobList, options.pngLevel, options.perspective), options.shardIndex, options.shardCount);
    for (Job &job : listed)
        job.request.autoOrient = options.autoOrient;
    // Jobs naming one file share its picture, decoded once for all of their
    // regions: they run one group after the other, each where its first job
    // is listed. Indices below are into `jobs`, in that order; `listed[at[k]]`
    // is jobs[k].
    SharedSources sources(listed,
                          [](const Job &job, const PictureFacts &facts) { return requestSampledRect(job.request, facts); });
    std::vector<Job> jobs;
    std::vector<std::size_t> at;
    for (const std::size_t i : sources.startOrder()) {
        jobs.push_back(listed[i]);
        at.push_back(i);
    }

    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    std::optional<ProgressLine> progress;
    if (options.errorIsTerminal && !options.quiet)
        progress.emplace(err);
    ProgressCounts counts;
    counts.total = int(jobs.size());

    // With --ordered a result waits here until those listed before it are out.
    std::map<std::size_t, JobResult> waiting;
    std::size_t nextToPrint = 0;
    bool outputFailed = false; // standard output could not be written: said once, no new job
    const auto print = [&](const JobResult &result) {
        if (const std::string line = resultLine(result, options.json); !line.empty() && !outputFailed) {
            // On the same terminal a result starts on an emptied line.
            if (progress && options.outputIsTerminal)
                progress->clear();
            errno = 0;
            out << line << '\n';
            if (!outputWritten(out, err))
                outputFailed = true;
        }
        if (!result.summary && !options.json) {
            if (progress)
                progress->clear();
            err << failureLine(result, options.jobList) << '\n';
            err.flush();
        }
    };

    BatchRun run;
    run.budgetBytes = options.memoryBudget.value_or(defaultMemoryBudget());
    // Pixel buffers go from one job to the next instead of back to the
    // kernel, within the budget.
    keepFreedImageBuffers(run.budgetBytes);
    run.keptBytes = [] { return std::uint64_t(keptImageBufferBytes()); };
    run.trimKept = [](std::uint64_t most) { trimKeptImageBuffers(most); };
    run.failFast = options.failFast;
    run.needOf = [&](const Job &job) {
        const std::size_t k = std::size_t(&job - jobs.data());
        return sources.groupOf(at[k]) >= 0 ? jobMemoryParts(job.request).texture : jobMemoryNeed(job.request);
    };
    run.groupOf = [&](std::size_t k) { return sources.groupOf(at[k]); };
    // A group's source part, found from its file's header by its first job
    // to start and kept for the others.
    std::mutex groupNeedLock;
    std::map<int, std::uint64_t> groupNeeds;
    run.sharedNeedOf = [&](std::size_t k) {
        const int group = sources.groupOf(at[k]);
        const std::lock_guard guard(groupNeedLock);
        auto [it, added] = groupNeeds.emplace(group, 0);
        if (added)
            it->second = sharedSourceNeed(sources.jobsOf(group));
        return it->second;
    };
    run.runJob = [&](const Job &job) { return runOneJob(job, sources, at[std::size_t(&job - jobs.data())]); };
    run.report = [&](std::size_t k, JobResult result) {
        const std::size_t index = at[k]; // the list's order
        ++counts.done;
        counts.failed += result.summary ? 0 : 1;
        counts.pixels += result.texturePixels;
        if (progress)
            progress->update(counts, elapsed());
        if (!options.ordered) {
            print(result);
            return !outputFailed;
        }
        waiting.emplace(index, std::move(result));
        for (auto it = waiting.begin(); it != waiting.end() && it->first == nextToPrint; it = waiting.erase(it)) {
            print(it->second);
            ++nextToPrint;
        }
        return !outputFailed;
    };
    if (progress) {
        run.tick = [&] { progress->update(counts, elapsed()); };
        run.tickSeconds = 1.0 / kProgressRedrawsPerSecond;
    }

    // One job per thread of the program's pool; a job's sweep takes the
    // threads that come free at the end of the list.
    const BatchTotals totals = runBatch(jobs, WorkerPool::shared(), run);
    keepFreedImageBuffers(0);
    // --fail-fast leaves the jobs after a failure unstarted; --ordered still
    // prints what finished.
    for (auto &[index, result] : waiting)
        print(result);
    if (progress)
        progress->finish(counts, elapsed());
    return totals.failed > 0 || outputFailed ? kExitFailure : kExitSuccess;
}
