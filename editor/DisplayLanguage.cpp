#include "DisplayLanguage.h"

#include <cstdlib>

juce::String displayLanguageFromEnvironment (const std::function<const char*(const char* name)>& lookup)
{
    for (const auto* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
        if (const auto* value = lookup (name); value != nullptr && *value != '\0')
            return juce::String::fromUTF8 (value);

    return {};
}

juce::String currentDisplayLanguage()
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE's answer here calls setlocale (LC_ALL, ""), which switches the whole
    // host to the environment's number format, and names the language in
    // English ("Japanese-Japan"), which never begins "ja".
    return displayLanguageFromEnvironment ([] (const char* name) { return std::getenv (name); });
#else
    return juce::SystemStats::getDisplayLanguage();
#endif
}
