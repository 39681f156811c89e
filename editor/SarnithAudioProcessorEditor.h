/*
    The plug-in window: the film-strip "Amount" knob, the "Enable" and "Beat"
    lamp switches, the logo area that opens the About box and the update notice.
    Controls write the parameters with change gestures; a 50 ms timer brings the
    parameters' values back into the controls.
*/

#pragma once

#include "DisplayLanguage.h"
#include "EditorDialog.h"
#include "HomePageOpener.h"
#include "UpdateCheckState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class SarnithAudioProcessor;
class CustomLookAndFeel_MainSlider;
class CustomLookAndFeel_BypassBtn;
class CustomLookAndFeel_BeatBtn;
class CustomLookAndFeel_NoticationBtn;
struct AboutBoxTexts;
struct UpdateDialogTexts;

class SarnithAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::Slider::Listener,
                                    public juce::Timer,
                                    public juce::Button::Listener
{
public:
    explicit SarnithAudioProcessorEditor (SarnithAudioProcessor& processor);
    ~SarnithAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

    void timerCallback() override;

    void buttonClicked (juce::Button* button) override;

    /** The window's size at a content scale of 1. */
    static constexpr int windowWidth = 360;
    static constexpr int windowHeight = 580;

    /** The default sans-serif typeface a display language asks for; empty when it asks for none. */
    static juce::String sansSerifTypefaceFor (const juce::String& displayLanguage);

private:
    // Tests reach the update check's state through this, as the worker would,
    // and put their own display language and browser in place.
    friend struct EditorTestAccess;

    void applyDisplayLanguageTypeface();
    void createParameterControls();
    void createAmountSlider (const juce::String& name);
    std::unique_ptr<juce::ToggleButton> createSwitch (const juce::String& name, juce::LookAndFeel& lookAndFeel);
    void setUpNoticeButton();
    void setUpLogoButton();

    juce::AudioParameterFloat* findFloatParameter (juce::Slider* slider) const;
    juce::AudioParameterBool* findBoolParameter (juce::Button* button) const;
    juce::AudioProcessorParameter* findParameterNamed (const juce::String& name) const;

    void showAboutBox();
    void openAboutBox (const AboutBoxTexts& texts);
    void closeAboutBox();
    void showUpdateDialog (const UpdateDialogTexts& texts, const AboutBoxTexts& aboutTexts);
    void handleUpdateChoice (const AboutBoxTexts& aboutTexts, int result);
    void blockInputWhileADialogShows();

    SarnithAudioProcessor& audioProcessor;

    // Asked by the constructor and on every click that opens the About box.
    std::function<juce::String()> displayLanguageSource { currentDisplayLanguage };
    HomePageOpener homePageOpener;

    // Declared before the controls so that they are destroyed after them; the
    // destructor has already taken each off its control by then.
    std::unique_ptr<CustomLookAndFeel_MainSlider> mainSliderLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_BypassBtn> bypassButtonLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_BeatBtn> beatButtonLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_NoticationBtn> noticeButtonLookAndFeel;

    std::unique_ptr<juce::Slider> amountSlider;
    std::unique_ptr<juce::ToggleButton> enableButton;
    std::unique_ptr<juce::ToggleButton> beatButton;
    juce::ImageButton logoButton;
    juce::ImageButton noticeButton;
    std::shared_ptr<UpdateCheckState> updateCheckState;
    std::unique_ptr<EditorDialog> updateWindow;
    std::unique_ptr<EditorDialog> aboutWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SarnithAudioProcessorEditor)
};
