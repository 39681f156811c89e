/*
    Opens the maker's home page in the user's default web browser. Tests hand
    it a browser of their own, so that none is started.
*/

#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class HomePageOpener
{
public:
    using Browser = std::function<void (const juce::URL&)>;

    /** Opens pages in the system's default browser. */
    HomePageOpener();
    explicit HomePageOpener (Browser browserToUse);

    /** "https://" followed by the home page host and "/". */
    static juce::URL homePage();

    /** Hands the home page to the browser; a browser that cannot start changes nothing. */
    void open() const;

private:
    Browser browser;
};
