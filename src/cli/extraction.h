#pragma once

#include "cli/arguments.h"
#include "cli/shared_sources.h"
#include "core/pixel_rect.h"
#include "extract/extract_texture.h"
#include "extract/perspective_plan.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

// The counts the window records after "Do it !".
struct ExtractSummary {
    std::int32_t ResultColumns = 0;
    std::int32_t ResultRows = 0; // samples of the last column minus 2
    // A perspective texture's size and proportions.
    std::optional<PerspectivePlan> perspective;
};

// The line a run prints on success: "columns C rows R", or for a
// perspective texture "texture W x H aspect R from SOURCE" (R with four
// decimals, SOURCE where the proportions came from).
std::string summaryText(const ExtractSummary &summary);

// Loads the source, completes the corners from the presses, extracts the
// texture (extractTexture()) and saves it. A perspective request's shape is
// checked before the file is read. Raises a Failure (before
// anything is written when the texture cannot be made).
// `threads` is the extraction's (0: every CPU).
ExtractSummary runExtraction(const ExtractRequest &request, int threads = 0);

// The options `request`'s texture is extracted with.
ExtractOptions extractOptionsOf(const ExtractRequest &request, int threads);

// The source rectangle `request`'s texture samples on a picture as `facts`
// describe it (textureSampledRect()); nothing when its corners or its plan
// fail, so that it samples nothing.
std::optional<PixelRect> requestSampledRect(const ExtractRequest &request, const PictureFacts &facts);

// runExtraction() from a source read and drawn already (shared by jobs),
// with either mapping: its failures where a single run has them (a
// perspective shape before the load's, then the load's, the corners' or the
// plan's, the drawing's), and otherwise the same texture, counts and save.
ExtractSummary runExtractionOn(const ExtractRequest &request, const DrawnSource &source, int threads = 0);

// runExtraction() with its failure caught: the summary, or the failure's
// text (failureText()).
struct ExtractOutcome {
    std::optional<ExtractSummary> summary;
    QString message;
};
ExtractOutcome attemptExtraction(const ExtractRequest &request, int threads = 0);
ExtractOutcome attemptExtractionOn(const ExtractRequest &request, const DrawnSource &source, int threads = 0);
