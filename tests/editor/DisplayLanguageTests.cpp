/*
    Where the display language comes from on Linux: the environment, in the
    order POSIX gives it for messages, without asking the C library's locale.
*/

#include "DisplayLanguage.h"
#include "SarnithAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
    // One environment to try: the values of LC_ALL, LC_MESSAGES and LANG, null for unset, and the
    // language displayLanguageFromEnvironment must report for them.
    struct EnvironmentCase
    {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    };

    // Null: not set. An empty value counts as not set.
    const EnvironmentCase environmentCases[] = {
        { nullptr, nullptr, "ja_JP.UTF-8", "ja_JP.UTF-8" },
        { nullptr, "zh_CN.UTF-8", "ja_JP.UTF-8", "zh_CN.UTF-8" },
        { "de_DE.UTF-8", "zh_CN.UTF-8", "ja_JP.UTF-8", "de_DE.UTF-8" },
        { "", "", "ja_JP.UTF-8", "ja_JP.UTF-8" },
        { "C", nullptr, "ja_JP.UTF-8", "C" },
        { nullptr, nullptr, nullptr, "" },
    };
}

TEST (DisplayLanguage, IsTheFirstOfLcAllLcMessagesAndLangThatIsSet)
{
    for (const auto& c : environmentCases)
    {
        // The lookup reads only this map, so the process's own environment is neither read nor
        // changed; a name outside the three gets null.
        const std::map<std::string, const char*> environment { { "LC_ALL", c.lcAll }, { "LC_MESSAGES", c.lcMessages }, { "LANG", c.lang } };
        const auto language = displayLanguageFromEnvironment ([&] (const char* name) {
            const auto found = environment.find (name);
            return found != environment.end() ? found->second : nullptr;
        });

        // The message lists the three inputs, with a dash for unset, so a failure names its case.
        EXPECT_EQ (language, juce::String (c.expected)) << (c.lcAll ? c.lcAll : "-") << " / " << (c.lcMessages ? c.lcMessages : "-")
                                                        << " / " << (c.lang ? c.lang : "-");
    }
}

// Only the leading language letters matter: the region and encoding after them, as in zh_TW.UTF-8,
// change nothing, and C.UTF-8 gets no face.
TEST (DisplayLanguage, EnvironmentValuesChooseTheTypefaceByTheirFirstTwoLetters)
{
    EXPECT_EQ (SarnithAudioProcessorEditor::sansSerifTypefaceFor ("ja_JP.UTF-8"), "Meiryo UI");
    EXPECT_EQ (SarnithAudioProcessorEditor::sansSerifTypefaceFor ("zh_TW.UTF-8"), "Microsoft YaHei UI");
    EXPECT_EQ (SarnithAudioProcessorEditor::sansSerifTypefaceFor ("de_DE.UTF-8"), "");
    EXPECT_EQ (SarnithAudioProcessorEditor::sansSerifTypefaceFor ("C.UTF-8"), "");
}
