#include "cli/extraction.h"

#include "cli/failure_text.h"
#include "core/failure.h"
#include "extract/bmp_writer.h"
#include "extract/extract_texture.h"
#include "source/jpeg/jpeg_picture.h"
#include "source/picture_loader.h"

#include <exception>

namespace {

void saveTexture(const ExtractRequest &request, const Bitmap &texture, std::optional<double> dpi)
{
    switch (request.format) {
    case OutputFormat::Bmp:
        saveBitmapFile(request.output, texture);
        return;
    case OutputFormat::Png:
        savePngFile(request.output, texture, request.pngLevel, dpi);
        return;
    }
}

ExtractSummary summaryOf(const ResampleCounts &counts)
{
    ExtractSummary summary;
    summary.ResultColumns = counts.columns;
    summary.ResultRows = counts.rows - 2; // minus 2, as the window keeps it
    return summary;
}

template <typename Run>
ExtractOutcome attempt(const Run &run)
{
    ExtractOutcome outcome;
    try {
        outcome.summary = run();
    } catch (...) {
        outcome.message = failureText();
    }
    return outcome;
}

} // namespace

ExtractOptions extractOptionsOf(const ExtractRequest &request, int threads)
{
    ExtractOptions options;
    options.threads = threads;
    if (request.perspective) {
        options.mapping = TextureMapping::Perspective;
        options.perspective = *request.perspective;
        options.exactCorners = cornersFromPresses(request.mode, std::span<const QuadPointF>(request.exactPresses));
    }
    return options;
}

std::optional<PixelRect> requestSampledRect(const ExtractRequest &request, const PictureFacts &facts)
{
    try {
        if (!request.perspective)
            checkCompletedCornersFit(request.mode, request.presses);
        return textureSampledRect(cornersFromPresses(request.mode, request.presses), extractOptionsOf(request, 0),
                                  facts);
    } catch (const Failure &) {
        return std::nullopt;
    }
}

ExtractSummary runExtraction(const ExtractRequest &request, int threads)
{
    const ExtractOptions options = extractOptionsOf(request, threads);
    if (options.exactCorners)
        checkPerspectiveShape(*options.exactCorners); // before the file is read
    std::unique_ptr<Picture> picture = loadPicture(request.source, PictureDecode::WhenDrawn, PictureFormats::Extract);
    if (!request.autoOrient)
        keepStoredOrientation(*picture);
    if (!request.perspective) // the perspective corners are completed in doubles
        checkCompletedCornersFit(request.mode, request.presses);
    const Quad corners = cornersFromPresses(request.mode, request.presses);
    Bitmap texture;
    TextureReport report;
    ResampleCounts counts;
    if (request.perspective) {
        counts = extractTexture(*picture, corners, options, texture, &report);
    } else {
        // The picture goes once it is drawn, before the texture is made: an
        // icon's or metafile's own pixels never sit beside its white copy
        // and the texture.
        const Bitmap source = drawTextureSource(
            *picture, textureSourceRegion(corners, options, picture->width(), picture->height()));
        picture.reset();
        counts = mapTexture(source, corners, options, texture);
    }

    saveTexture(request, texture, request.perspective ? report.plan.dpi : std::nullopt);

    ExtractSummary summary = summaryOf(counts);
    if (request.perspective)
        summary.perspective = report.plan;
    return summary;
}

ExtractSummary runExtractionOn(const ExtractRequest &request, const DrawnSource &source, int threads)
{
    const ExtractOptions options = extractOptionsOf(request, threads);
    if (options.exactCorners)
        checkPerspectiveShape(*options.exactCorners); // where a single run checks it: before the load
    if (source.loadFailure)
        std::rethrow_exception(source.loadFailure);
    const Quad corners = cornersFromPresses(request.mode, request.presses);
    Bitmap texture;
    if (request.perspective) {
        const PerspectivePlan plan = planTexture(corners, options, source.facts);
        if (source.drawFailure)
            std::rethrow_exception(source.drawFailure);
        const ResampleCounts counts = mapPlannedTexture(source.pixels, plan, options, texture);
        saveTexture(request, texture, plan.dpi);
        ExtractSummary summary = summaryOf(counts);
        summary.perspective = plan;
        return summary;
    }
    checkCompletedCornersFit(request.mode, request.presses);
    if (source.drawFailure)
        std::rethrow_exception(source.drawFailure);
    const ResampleCounts counts = mapTexture(source.pixels, corners, options, texture);
    saveTexture(request, texture, std::nullopt);
    return summaryOf(counts);
}

std::string summaryText(const ExtractSummary &summary)
{
    if (!summary.perspective)
        return "columns " + std::to_string(summary.ResultColumns) + " rows " + std::to_string(summary.ResultRows);
    const PerspectivePlan &p = *summary.perspective;
    return QStringLiteral("texture %1 x %2 aspect %3 from %4")
        .arg(p.width)
        .arg(p.height)
        .arg(p.aspect.aspect, 0, 'f', 4)
        .arg(QLatin1String(aspectSourceName(p.aspect.from)))
        .toStdString();
}

ExtractOutcome attemptExtraction(const ExtractRequest &request, int threads)
{
    return attempt([&] { return runExtraction(request, threads); });
}

ExtractOutcome attemptExtractionOn(const ExtractRequest &request, const DrawnSource &source, int threads)
{
    return attempt([&] { return runExtractionOn(request, source, threads); });
}
