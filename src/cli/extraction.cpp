#include "cli/extraction.h"

#include "cli/failure_text.h"
#include "extract/bmp_writer.h"
#include "extract/extract_texture.h"
#include "source/picture_loader.h"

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

} // namespace

ExtractSummary runExtraction(const ExtractRequest &request, int threads)
{
    ExtractOptions options;
    options.threads = threads;
    if (request.perspective) {
        options.mapping = TextureMapping::Perspective;
        options.perspective = *request.perspective;
        options.exactCorners = cornersFromPresses(request.mode, std::span<const QuadPointF>(request.exactPresses));
        checkPerspectiveShape(*options.exactCorners); // before the file is read
    }
    const std::unique_ptr<Picture> picture = loadPicture(request.source);
    if (!request.perspective) // the perspective corners are completed in doubles
        checkCompletedCornersFit(request.mode, request.presses);
    const Quad corners = cornersFromPresses(request.mode, request.presses);
    Bitmap texture;
    TextureReport report;
    const ResampleCounts counts = extractTexture(*picture, corners, options, texture, &report);

    saveTexture(request, texture, request.perspective ? report.plan.dpi : std::nullopt);

    ExtractSummary summary;
    summary.ResultColumns = counts.columns;
    summary.ResultRows = counts.rows - 2; // minus 2, as the window keeps it
    if (request.perspective)
        summary.perspective = report.plan;
    return summary;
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
    ExtractOutcome outcome;
    try {
        outcome.summary = runExtraction(request, threads);
    } catch (...) {
        outcome.message = failureText();
    }
    return outcome;
}
