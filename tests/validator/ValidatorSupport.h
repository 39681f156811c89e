/*
    What the validator's checks share: how they load and start the plug-in, and
    the settings of the run.
*/

#pragma once

#include "VstHost.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

class ValidatorReport;

struct ValidatorSettings
{
    std::string pluginPath;
    std::uint32_t seed = 1;
};

enum class Precision
{
    float32,
    float64
};

std::string nameOf (Precision precision);

/** Calls body with a zero of the sample type that goes with the precision, for generic lambdas. */
template <typename Body>
void withSampleType (Precision precision, Body&& body)
{
    if (precision == Precision::float32)
        body (0.0f);
    else
        body (0.0);
}

/** Loads a new instance and opens it, with host-call recording off so that the host side allocates nothing. */
std::unique_ptr<VstHost> openPlugin (const ValidatorSettings& settings);

/** Sets rate, block size and precision while switched off, then switches on. Throws if the precision is refused. */
void startProcessing (VstHost& host, double sampleRate, int blockSize, Precision precision);

/** Sets every parameter to a random value; answers the values the plug-in then reports. */
std::vector<float> randomiseParameters (VstHost& host, std::mt19937& random);
std::vector<float> parameterValues (VstHost& host);

std::string describeBlob (const std::vector<char>& blob);

// One function per group of checks; each runs its checks through the report.
void runLifecycleChecks (ValidatorReport& report, const ValidatorSettings& settings);
void runProcessingChecks (ValidatorReport& report, const ValidatorSettings& settings);
void runSampleRateChecks (ValidatorReport& report, const ValidatorSettings& settings);
void runAutomationChecks (ValidatorReport& report, const ValidatorSettings& settings);
void runStateChecks (ValidatorReport& report, const ValidatorSettings& settings);
void runBypassChecks (ValidatorReport& report, const ValidatorSettings& settings);
void runEditorChecks (ValidatorReport& report, const ValidatorSettings& settings);
