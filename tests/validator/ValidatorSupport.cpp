/*
 * Helpers the check groups share: opening a fresh instance with host-call recording off, setting
 * the rate, block size and precision before resuming, setting and reading back every parameter,
 * and turning a blob into a printable description.
 */
#include "ValidatorSupport.h"

#include <stdexcept>

std::string nameOf (Precision precision) { return precision == Precision::float32 ? "float" : "double"; }

std::unique_ptr<VstHost> openPlugin (const ValidatorSettings& settings)
{
    auto host = std::make_unique<VstHost> (settings.pluginPath);
    // Recording is switched off before open, so it applies from the first call.
    host->setRecordingHostCalls (false);
    host->open();
    return host;
}

void startProcessing (VstHost& host, double sampleRate, int blockSize, Precision precision)
{
    host.setSampleRate (static_cast<float> (sampleRate));
    host.setBlockSize (blockSize);

    const auto useDouble = precision == Precision::float64;

    // The flag is checked first, so a double request fails without asking the plug-in.
    if (useDouble && (host.effect().flags & effFlagsCanDoubleReplacing) == 0)
        throw std::runtime_error ("the plug-in does not offer double precision");

    // A refused float request is let through; only a refused double request throws.
    if (! host.setDoublePrecision (useDouble) && useDouble)
        throw std::runtime_error ("the plug-in refused double precision");

    host.resume();
}

std::vector<float> randomiseParameters (VstHost& host, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (int i = 0; i < host.numParameters(); ++i)
        host.setParameter (i, unit (random));

    // The answer is read back from the plug-in, so it may differ from the values just set.
    return parameterValues (host);
}

std::vector<float> parameterValues (VstHost& host)
{
    std::vector<float> values;

    for (int i = 0; i < host.numParameters(); ++i)
        values.push_back (host.getParameter (i));

    return values;
}

std::string describeBlob (const std::vector<char>& blob)
{
    std::string text;

    for (const auto c : blob)
        text += (c >= 32 && c < 127) ? c : '.';

    return std::to_string (blob.size()) + " bytes \"" + text + "\"";
}
