#include "cli/shared_sources.h"

#include "core/worker_pool.h"
#include "extract/extract_texture.h"
#include "source/jpeg/jpeg_picture.h"
#include "source/picture_loader.h"

#include <QFile>

#include <map>
#include <tuple>

struct SharedSources::Group {
    QString path; // the first job's name for the file
    bool autoOrient = true; // the jobs' (one option for the whole list)
    SourceIdentity identity;
    std::vector<Job> jobs; // its jobs, whose regions are found once the picture is loaded
    bool hasPerspective = false; // its perspective jobs may plan with the file's focal length
    std::size_t unfinished = 0;
    std::mutex lock;
    std::condition_variable drawn;
    bool loading = false;
    std::shared_ptr<const DrawnSource> source;
    SourceIdentity loadedIdentity; // the file as it was when read
};

std::optional<SourceIdentity> sourceIdentity(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return SourceIdentity{info.st_dev, info.st_ino, info.st_size,
                          std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

SharedSources::SharedSources(const std::vector<Job> &jobs, JobSampledRect sampledRect)
    : sampledRect_(std::move(sampledRect)), groupOf_(jobs.size(), -1)
{
    using Key = std::tuple<dev_t, ino_t, off_t, std::int64_t>;
    std::map<Key, int> byIdentity;
    std::vector<std::vector<std::size_t>> members;
    std::vector<std::size_t> alone;
    std::vector<std::pair<std::size_t, int>> firsts; // (first index, group), and (index, -1) for jobs alone
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const std::optional<SourceIdentity> id = sourceIdentity(jobs[i].request.source);
        if (!id) {
            firsts.emplace_back(i, -1);
            continue;
        }
        const Key key{id->device, id->inode, id->size, id->modifiedNs};
        auto [it, added] = byIdentity.emplace(key, int(groups_.size()));
        if (added) {
            auto group = std::make_unique<Group>();
            group->path = jobs[i].request.source;
            group->autoOrient = jobs[i].request.autoOrient;
            group->identity = *id;
            groups_.push_back(std::move(group));
            members.emplace_back();
            firsts.emplace_back(i, it->second);
        }
        Group &group = *groups_[std::size_t(it->second)];
        groupOf_[i] = it->second;
        members[std::size_t(it->second)].push_back(i);
        ++group.unfinished;
        group.jobs.push_back(jobs[i]);
        group.hasPerspective = group.hasPerspective || jobs[i].request.perspective.has_value();
    }
    for (const auto &[first, group] : firsts) {
        if (group < 0) {
            order_.push_back(first);
            continue;
        }
        order_.insert(order_.end(), members[std::size_t(group)].begin(), members[std::size_t(group)].end());
    }
    // A group's decode runs while the other jobs of the group wait for it,
    // their threads idle: it gets threads of its own for its bands.
    decodePool_ = std::make_unique<WorkerPool>(WorkerPool::shared().threadCount());
}

SharedSources::~SharedSources() = default;

const std::vector<Job> &SharedSources::jobsOf(int group) const
{
    return groups_.at(std::size_t(group))->jobs;
}

std::shared_ptr<const DrawnSource> SharedSources::load(Group &group)
{
    auto drawn = std::make_shared<DrawnSource>();
    std::unique_ptr<Picture> picture;
    try {
        picture = loadPicture(group.path, PictureDecode::WhenDrawn, PictureFormats::Extract);
    } catch (...) {
        drawn->loadFailure = std::current_exception();
        return drawn;
    }
    try {
        if (auto *jpeg = dynamic_cast<JpegPicture *>(picture.get())) {
            jpeg->setDecodePool(decodePool_.get());
            jpeg->setAutoOrient(group.autoOrient);
        }
        drawn->facts = pictureFacts(*picture, group.hasPerspective);
        std::vector<PixelRect> regions;
        for (const Job &job : group.jobs)
            if (const std::optional<PixelRect> rect = sampledRect_(job, drawn->facts); rect && !rect->isEmpty())
                regions.push_back(*rect);
        drawn->pixels = drawTextureSource(*picture, regions);
    } catch (...) {
        drawn->drawFailure = std::current_exception();
    }
    return drawn;
}

std::shared_ptr<const DrawnSource> SharedSources::acquire(std::size_t index)
{
    if (groupOf_[index] < 0)
        return nullptr;
    Group &group = *groups_[std::size_t(groupOf_[index])];
    std::unique_lock guard(group.lock);
    group.drawn.wait(guard, [&] { return !group.loading; });
    if (!group.source) {
        group.loading = true;
        guard.unlock();
        const std::optional<SourceIdentity> before = sourceIdentity(group.path);
        std::shared_ptr<const DrawnSource> source = load(group);
        guard.lock();
        group.source = std::move(source);
        group.loadedIdentity = before.value_or(SourceIdentity{});
        group.loading = false;
        group.drawn.notify_all();
        // The file changed between the list's reading and this load: the
        // job reads what the file holds now, as this load did.
        return group.source;
    }
    if (sourceIdentity(group.path) != std::optional(group.loadedIdentity))
        return nullptr;
    return group.source;
}

void SharedSources::release(std::size_t index)
{
    if (groupOf_[index] < 0)
        return;
    Group &group = *groups_[std::size_t(groupOf_[index])];
    const std::lock_guard guard(group.lock);
    if (group.unfinished > 0 && --group.unfinished == 0)
        group.source.reset();
}
