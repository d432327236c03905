#include "cli/extraction.h"

#include "cli/failure_text.h"
#include "extract/bmp_writer.h"
#include "extract/extract_texture.h"
#include "source/picture_loader.h"

namespace {

void saveTexture(const ExtractRequest &request, const Bitmap &texture)
{
    switch (request.format) {
    case OutputFormat::Bmp:
        saveBitmapFile(request.output, texture);
        return;
    case OutputFormat::Png:
        savePngFile(request.output, texture, request.pngLevel);
        return;
    }
}

} // namespace

ExtractSummary runExtraction(const ExtractRequest &request, int threads)
{
    const std::unique_ptr<Picture> picture = loadPicture(request.source);
    checkCompletedCornersFit(request.mode, request.presses);
    const Quad corners = cornersFromPresses(request.mode, request.presses);
    ExtractOptions options;
    options.threads = threads;
    Bitmap texture;
    const ResampleCounts counts = extractTexture(*picture, corners, options, texture);

    saveTexture(request, texture);

    ExtractSummary summary;
    summary.ResultColumns = counts.columns;
    summary.ResultRows = counts.rows - 2; // minus 2, as the window keeps it
    return summary;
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
