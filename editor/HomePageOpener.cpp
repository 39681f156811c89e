#include "HomePageOpener.h"

HomePageOpener::HomePageOpener()
    : HomePageOpener ([] (const juce::URL& page) { page.launchInDefaultBrowser(); })
{
}

HomePageOpener::HomePageOpener (Browser browserToUse) : browser (std::move (browserToUse))
{
    jassert (browser != nullptr);
}

juce::URL HomePageOpener::homePage()
{
    return juce::URL (juce::String ("https://") + SARNITH_HOMEPAGE_HOST + "/");
}

void HomePageOpener::open() const
{
    browser (homePage());
}
