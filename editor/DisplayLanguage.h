/*
    The user's display language, asked without touching the process's locale:
    the host owns that, and its other threads may be using it.
*/

#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** On Linux the locale the environment names for messages; elsewhere JUCE's
    answer, such as "ja-JP". Only the first two letters are ever used. */
juce::String currentDisplayLanguage();

/** The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, the
    order in which POSIX lets them decide the language of messages; empty if
    none is. The lookup answers null for a variable that is not set. */
juce::String displayLanguageFromEnvironment (const std::function<const char*(const char* name)>& lookup);
