/*
 * Builds the taps, then histories to match, so that CabinetFir can swap both in without
 * allocating.
 */
#include "engine/CabinetExchange.h"

namespace cabinet
{
std::unique_ptr<PreparedResponse> prepareResponse (const FileResponse* file, const juce::File& legacyFolder,
                                                   double sampleRate)
{
    auto response = std::make_unique<PreparedResponse>();
    response->sampleRate = sampleRate;
    if (file != nullptr)
        buildResponse (*file, sampleRate, response->taps);
    else
        buildResponse (legacyFolder, sampleRate, response->taps);
    // Must follow buildResponse, which settles the tap count: 620 taps need 619 + 128 = 747
    // floats, and CabinetFir::fits rejects any other size.
    for (auto& history : response->history)
        history.assign (historyLength (response->taps.size()), 0.0f);
    return response;
}
} // namespace cabinet
