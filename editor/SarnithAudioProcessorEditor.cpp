#include "SarnithAudioProcessorEditor.h"

#include "AboutBoxTexts.h"
#include "CustomLookAndFeel_BeatBtn.h"
#include "CustomLookAndFeel_BypassBtn.h"
#include "CustomLookAndFeel_MainSlider.h"
#include "CustomLookAndFeel_NoticationBtn.h"
#include "ParameterTable.h"
#include "SarnithAssets.h"
#include "SarnithAudioProcessor.h"
#include "UpdateCheck.h"
#include "UpdateDialogTexts.h"

namespace
{
    constexpr int pollIntervalMs = 50;

    // The lamps sit exactly under their switches.
    const juce::Rectangle<int> enableBounds { 51, 61, 51, 76 };
    const juce::Rectangle<int> beatBounds { 50, 437, 51, 73 };
    const juce::Rectangle<int> logoBounds { 113, 53, 204, 53 };
    const juce::Rectangle<int> amountBounds { 48, 140, 264, 264 };
    const juce::Rectangle<int> noticeBounds { 330, 6, 24, 24 };

    juce::Image backgroundImage()
    {
        return juce::ImageCache::getFromMemory (SarnithAssets::background_png, SarnithAssets::background_pngSize);
    }

    juce::Image enableLampImage()
    {
        return juce::ImageCache::getFromMemory (SarnithAssets::enable_lamp_png, SarnithAssets::enable_lamp_pngSize);
    }

    juce::Image beatLampImage()
    {
        return juce::ImageCache::getFromMemory (SarnithAssets::beat_lamp_png, SarnithAssets::beat_lamp_pngSize);
    }

    void drawAtOwnSize (juce::Graphics& g, const juce::Image& image, juce::Point<int> topLeft)
    {
        const auto width = image.getWidth();
        const auto height = image.getHeight();
        g.drawImage (image, topLeft.x, topLeft.y, width, height, 0, 0, width, height, false);
    }

    bool isOn (const juce::AudioProcessorParameter& parameter)
    {
        return parameter.getValue() >= ParameterTable::switchOnFrom;
    }

    template <typename Parameter>
    bool hasId (juce::AudioProcessorParameter* parameter, ParameterTable::Index index)
    {
        const auto* typed = dynamic_cast<Parameter*> (parameter);
        return typed != nullptr && typed->getParameterID() == ParameterTable::at (index).id;
    }
}

//==============================================================================
SarnithAudioProcessorEditor::SarnithAudioProcessorEditor (SarnithAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      audioProcessor (processorToEdit)
{
    applyDisplayLanguageTypeface();
    createParameterControls();
    setUpNoticeButton();
    setUpLogoButton();

    // Last, because resizing places the controls made above.
    setSize (windowWidth, windowHeight);

    startTimer (pollIntervalMs);
    updateCheckState = joinUpdateCheck();
}

SarnithAudioProcessorEditor::~SarnithAudioProcessorEditor()
{
    stopTimer();

    // A look-and-feel must never be deleted while a control still carries it.
    for (auto* control : { static_cast<juce::Component*> (amountSlider.get()),
                           static_cast<juce::Component*> (enableButton.get()),
                           static_cast<juce::Component*> (beatButton.get()),
                           static_cast<juce::Component*> (&noticeButton) })
        if (control != nullptr)
            control->setLookAndFeel (nullptr);

    // Their windows go now, inside the host's close, and with them their
    // completions: none of them runs later.
    aboutWindow.reset();
    updateWindow.reset();

    // The controls go with the members, then the look-and-feels declared before
    // them; the update check's state lives on with a worker that still runs, or
    // with the other editors that share it.
}

//==============================================================================
juce::String SarnithAudioProcessorEditor::sansSerifTypefaceFor (const juce::String& displayLanguage)
{
    // Only the first two characters count, letter case included.
    const auto language = displayLanguage.substring (0, 2);

    if (language == "zh")
        return "Microsoft YaHei UI";

    if (language == "ja")
        return "Meiryo UI";

    return {};
}

void SarnithAudioProcessorEditor::applyDisplayLanguageTypeface()
{
    const auto typeface = sansSerifTypefaceFor (displayLanguageSource());

    // Set on JUCE's default look-and-feel, through which every default font
    // resolves its typeface: the knob text and the dialogs get it too.
    if (typeface.isNotEmpty())
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (typeface);
}

void SarnithAudioProcessorEditor::createParameterControls()
{
    for (auto* parameter : processor.getParameters())
    {
        if (hasId<juce::AudioParameterFloat> (parameter, ParameterTable::amount))
            createAmountSlider (parameter->getName (100));

        if (hasId<juce::AudioParameterBool> (parameter, ParameterTable::enable))
        {
            bypassButtonLookAndFeel = std::make_unique<CustomLookAndFeel_BypassBtn>();
            enableButton = createSwitch (parameter->getName (100), *bypassButtonLookAndFeel);
        }

        if (hasId<juce::AudioParameterBool> (parameter, ParameterTable::beat))
        {
            beatButtonLookAndFeel = std::make_unique<CustomLookAndFeel_BeatBtn>();
            beatButton = createSwitch (parameter->getName (100), *beatButtonLookAndFeel);
        }
    }
}

void SarnithAudioProcessorEditor::createAmountSlider (const juce::String& name)
{
    amountSlider = std::make_unique<juce::Slider>();
    amountSlider->setName (name);
    addAndMakeVisible (*amountSlider);
    amountSlider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    amountSlider->addListener (this);
    const auto& amount = ParameterTable::at (ParameterTable::amount);
    amountSlider->setRange (amount.minimum, amount.maximum, amount.step);
    amountSlider->setMouseDragSensitivity (300);
    amountSlider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    amountSlider->setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    amountSlider->setSliderSnapsToMousePosition (false);

    mainSliderLookAndFeel = std::make_unique<CustomLookAndFeel_MainSlider>();
    amountSlider->setLookAndFeel (mainSliderLookAndFeel.get());
}

std::unique_ptr<juce::ToggleButton> SarnithAudioProcessorEditor::createSwitch (const juce::String& name,
                                                                               juce::LookAndFeel& lookAndFeel)
{
    auto button = std::make_unique<juce::ToggleButton>();
    button->setName (name);
    addAndMakeVisible (*button);
    // Both switches start lit whatever the parameters hold; the first poll corrects them.
    button->setToggleState (true, juce::dontSendNotification);
    button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button->addListener (this);
    button->setLookAndFeel (&lookAndFeel);
    return button;
}

void SarnithAudioProcessorEditor::setUpNoticeButton()
{
    addAndMakeVisible (noticeButton);
    noticeButtonLookAndFeel = std::make_unique<CustomLookAndFeel_NoticationBtn>();
    noticeButton.setLookAndFeel (noticeButtonLookAndFeel.get());
    noticeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    noticeButton.addListener (this);
    noticeButton.setVisible (false);

    // ImageButton only asks its look-and-feel to draw while it holds an image;
    // the look-and-feel draws the notice itself and ignores this one. A zero
    // alpha threshold lets the whole button area take clicks.
    const auto image = enableLampImage();
    noticeButton.setImages (false, false, false,
                            image, 1.0f, juce::Colour(),
                            image, 1.0f, juce::Colour(),
                            image, 1.0f, juce::Colour(),
                            0.0f);
}

void SarnithAudioProcessorEditor::setUpLogoButton()
{
    logoButton.setName ("logo");
    addAndMakeVisible (logoButton);
    logoButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logoButton.addListener (this);
}

//==============================================================================
void SarnithAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.fillAll (juce::Colour (0xff555555));
    g.setOpacity (1.0f);

    drawAtOwnSize (g, backgroundImage(), { 0, 0 });

    // The lamps show the switches' states, which the poll keeps in step with the parameters.
    if (enableButton != nullptr && enableButton->getToggleState())
        drawAtOwnSize (g, enableLampImage(), enableBounds.getPosition());

    if (beatButton != nullptr && beatButton->getToggleState())
        drawAtOwnSize (g, beatLampImage(), beatBounds.getPosition());
}

void SarnithAudioProcessorEditor::resized()
{
    if (enableButton != nullptr)
        enableButton->setBounds (enableBounds);

    if (beatButton != nullptr)
        beatButton->setBounds (beatBounds);

    logoButton.setBounds (logoBounds);

    if (amountSlider != nullptr)
        amountSlider->setBounds (amountBounds);

    noticeButton.setBounds (noticeBounds);
}

//==============================================================================
juce::AudioProcessorParameter* SarnithAudioProcessorEditor::findParameterNamed (const juce::String& name) const
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

juce::AudioParameterFloat* SarnithAudioProcessorEditor::findFloatParameter (juce::Slider* slider) const
{
    return dynamic_cast<juce::AudioParameterFloat*> (findParameterNamed (slider->getName()));
}

juce::AudioParameterBool* SarnithAudioProcessorEditor::findBoolParameter (juce::Button* button) const
{
    return dynamic_cast<juce::AudioParameterBool*> (findParameterNamed (button->getName()));
}

void SarnithAudioProcessorEditor::sliderDragStarted (juce::Slider* slider)
{
    if (auto* parameter = findFloatParameter (slider))
        parameter->beginChangeGesture();
}

void SarnithAudioProcessorEditor::sliderDragEnded (juce::Slider* slider)
{
    if (auto* parameter = findFloatParameter (slider))
        parameter->endChangeGesture();
}

void SarnithAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    auto* parameter = findFloatParameter (slider);

    if (parameter == nullptr || slider != amountSlider.get())
        return;

    // Every change is sent, even one to the value the parameter already holds:
    // the host may have moved it less than one poll ago.
    const auto value = static_cast<float> (slider->getValue());
    parameter->setValueNotifyingHost (parameter->range.convertTo0to1 (value));
}

void SarnithAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &logoButton || button == &noticeButton)
    {
        showAboutBox();
        return;
    }

    auto* parameter = findBoolParameter (button);

    if (parameter == nullptr)
        return;

    if (button == enableButton.get() || button == beatButton.get())
    {
        // The click has already flipped the toggle state. The assignment only
        // notifies the host when the value changes; the gesture is sent anyway.
        const auto state = button->getToggleState();
        parameter->beginChangeGesture();
        *parameter = state;
        parameter->endChangeGesture();
    }
}

void SarnithAudioProcessorEditor::timerCallback()
{
    // Without notification, so that following the parameters never writes them back.
    if (enableButton != nullptr)
        enableButton->setToggleState (isOn (*audioProcessor.enableParameter), juce::dontSendNotification);

    if (beatButton != nullptr)
        beatButton->setToggleState (isOn (*audioProcessor.beatParameter), juce::dontSendNotification);

    if (amountSlider != nullptr)
        amountSlider->setValue (static_cast<double> (audioProcessor.amountParameter->get()), juce::dontSendNotification);

    if (! isShowing())
        return;

    noticeButton.setVisible (updateCheckState->updateAvailable.load());
    repaint();
}

//==============================================================================
namespace
{
    constexpr int okResult = 1;
    constexpr int openHomePageResult = 1;
    constexpr int checkLaterResult = 2;
}

void SarnithAudioProcessorEditor::showAboutBox()
{
    // Asked anew on every click: the user may have changed it since the window opened.
    const auto language = dialogLanguageFor (displayLanguageSource());
    const auto aboutTexts = AboutBoxTexts::in (language);

    if (updateCheckState->updateAvailable.load())
        showUpdateDialog (UpdateDialogTexts::in (language), aboutTexts);
    else
        openAboutBox (aboutTexts);
}

// The dialogs belong to the editor: their completions run only while the editor
// holds them, from their own buttons and keys, and never after the editor has
// deleted them. That is why they may reach the editor through "this".

void SarnithAudioProcessorEditor::openAboutBox (const AboutBoxTexts& texts)
{
    // unique_ptr holds the new box before it deletes the old one, so aboutWindow never dangles.
    aboutWindow = std::make_unique<EditorDialog> (texts.title, texts.message, juce::MessageBoxIconType::NoIcon,
                                                  [this] (int) { closeAboutBox(); });
    aboutWindow->addChoice ("  OK  ", okResult);
    aboutWindow->show();
    blockInputWhileADialogShows();
}

void SarnithAudioProcessorEditor::closeAboutBox()
{
    // The box has hidden itself and stays owned until the next one replaces it.
    blockInputWhileADialogShows();
}

void SarnithAudioProcessorEditor::showUpdateDialog (const UpdateDialogTexts& texts, const AboutBoxTexts& aboutTexts)
{
    // The About box that may follow shows the texts built for this click.
    updateWindow = std::make_unique<EditorDialog> (texts.title, texts.message, juce::MessageBoxIconType::WarningIcon,
                                                   [this, aboutTexts] (int result) { handleUpdateChoice (aboutTexts, result); });
    updateWindow->addChoice (texts.yesButton, openHomePageResult);
    updateWindow->addChoice (texts.noButton, checkLaterResult);
    updateWindow->show();
    blockInputWhileADialogShows();
}

void SarnithAudioProcessorEditor::handleUpdateChoice (const AboutBoxTexts& aboutTexts, int result)
{
    // The flag stays set: every later click offers the new version again.
    if (result == openHomePageResult)
        homePageOpener.open();
    else
        openAboutBox (aboutTexts);

    blockInputWhileADialogShows();
}

void SarnithAudioProcessorEditor::blockInputWhileADialogShows()
{
    // What modality would give the user: the window's controls wait for the
    // dialog's answer. A disabled control draws as an enabled one here.
    const auto dialogShows = (aboutWindow != nullptr && aboutWindow->isVisible())
                             || (updateWindow != nullptr && updateWindow->isVisible());
    setEnabled (! dialogShows);
}
