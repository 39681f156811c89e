/*
    Saving and restoring the three parameters through the state blob: the exact
    bytes written, what a restore accepts and rejects, and what the host is told.
*/

#include "SarnithAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    // Every saved blob starts with this header value, written by littleEndian with its lowest byte
    // first.
    constexpr juce::uint32 magic = 0x21324356;
    // These 39 characters, trailing space included, are what substr (39) removes elsewhere to get
    // the bare element.
    constexpr auto declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

    std::unique_ptr<SarnithAudioProcessor> makeProcessor()
    {
        return std::unique_ptr<SarnithAudioProcessor> (static_cast<SarnithAudioProcessor*> (createPluginFilter()));
    }

    // Writes the number lowest byte first, always four bytes. For example, 1 becomes the bytes 01
    // 00 00 00.
    std::string littleEndian (juce::uint32 number)
    {
        std::string bytes;
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char> ((number >> shift) & 0xff);
        return bytes;
    }

    // The layout is the 4-byte magic, a 4-byte length field that is taken as given and may
    // disagree with the text, the text itself, and one zero byte that the length field does not
    // count.
    std::string blobWithLength (const std::string& text, juce::uint32 lengthField)
    {
        return littleEndian (magic) + littleEndian (lengthField) + text + std::string (1, '\0');
    }

    std::string blob (const std::string& text)
    {
        // A well-formed blob, whose length field counts the text exactly and excludes the
        // terminator.
        return blobWithLength (text, static_cast<juce::uint32> (text.size()));
    }

    // Attributes must bring their own leading space. Empty content gives a self-closing element;
    // otherwise the content sits between an opening and a closing tag.
    std::string element (const std::string& attributes, const std::string& content = {})
    {
        const auto open = "<MYPLUGINSETTINGS" + attributes;
        return declaration + (content.empty() ? open + "/>" : open + ">" + content + "</MYPLUGINSETTINGS>");
    }

    std::string savedText (bool enable, bool beat, const std::string& amount)
    {
        // The attributes appear in the order the saver writes them. Switches are written as "1" or
        // "0", and the amount text is used exactly as given.
        return element (std::string (" dbEnable=\"") + (enable ? "1" : "0") + "\" dbBeat=\"" + (beat ? "1" : "0")
                        + "\" dbMain=\"" + amount + "\"");
    }

    std::string save (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock data;
        processor.getStateInformation (data);
        // Building the string from both pointer and size keeps any zero bytes, including the
        // terminator, in the comparison.
        return { static_cast<const char*> (data.getData()), data.getSize() };
    }

    // An allocation of exactly the blob's size, so that AddressSanitizer sees any
    // read past its end.
    void restore (juce::AudioProcessor& processor, const std::string& bytes)
    {
        const std::vector<char> exact (bytes.begin(), bytes.end());
        processor.setStateInformation (exact.data(), static_cast<int> (exact.size()));
    }

    // What a host does through the plug-in interface: any value, no notification.
    void setRaw (juce::AudioProcessorParameter& parameter, float value) { parameter.setValue (value); }
    // Reads the normalised value, which lets tests check that a restored switch sits at exactly 0
    // or 1.
    float rawValue (const juce::AudioProcessorParameter& parameter) { return parameter.getValue(); }

    std::string repeated (const std::string& part, int times)
    {
        // A count of zero or less yields an empty string.
        std::string result;
        for (int i = 0; i < times; ++i)
            result += part;
        return result;
    }

    struct Notification
    {
        int index;
        float value;
    };

    // Records each parameter change in arrival order as an index and a normalised value.
    // Structural change callbacks are ignored.
    struct NotificationRecorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            notifications.push_back ({ index, value });
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        // The order is kept, because the tests compare against exact sequences such as switch
        // first and Amount last.
        std::vector<int> indices() const
        {
            std::vector<int> result;
            for (const auto& n : notifications)
                result.push_back (n.index);
            return result;
        }

        std::vector<Notification> notifications;
    };

    // A processor with Amount away from its default, listened to from here on.
    struct StateRestore : ::testing::Test
    {
        // Chosen away from the default of 0.7 so that a restore which leaves Amount alone can be
        // told apart from one that resets it. It also lies on the 0.001 grid.
        static constexpr float startAmount = 0.25f;

        // The start values are set before the listener is attached, and setStart clears the record
        // in any case, so every test begins with no notifications.
        StateRestore()
        {
            setStart (true, false);
            processor->addListener (&recorder);
        }

        // Members are destroyed in reverse order, so the recorder goes before the processor.
        // Detaching it here keeps the processor from holding a pointer to a destroyed listener.
        ~StateRestore() override { processor->removeListener (&recorder); }

        // Called again before each case of a loop so that every case starts from known values and
        // an empty record.
        void setStart (bool enable, bool beat)
        {
            setRaw (*processor->enableParameter, enable ? 1.0f : 0.0f);
            setRaw (*processor->beatParameter, beat ? 1.0f : 0.0f);
            setRaw (*processor->amountParameter, startAmount);
            recorder.notifications.clear();
        }

        void expectValues (bool enable, bool beat, float amount) const
        {
            EXPECT_EQ (processor->enableParameter->get(), enable);
            EXPECT_EQ (processor->beatParameter->get(), beat);
            EXPECT_NEAR (processor->amountParameter->get(), amount, 1e-6f);
        }

        // googletest builds a new fixture for each TEST_F, so each test gets its own processor.
        std::unique_ptr<SarnithAudioProcessor> processor = makeProcessor();
        NotificationRecorder recorder;
    };
}

//==============================================================================
TEST (StateSave, DefaultsGiveTheExampleBlob)
{
    const auto processor = makeProcessor();
    const auto saved = save (*processor);

    // The 118 bytes are 8 header bytes, the element text and one terminating zero, so the length
    // field holds 109.
    ASSERT_EQ (saved.size(), 118u);
    EXPECT_EQ (saved.substr (0, 8), std::string ("\x56\x43\x32\x21\x6d\x00\x00\x00", 8));
    // Amount is written as the float nearest 0.7 widened to double, not rounded back to 0.7.
    EXPECT_EQ (saved, blob (savedText (true, false, "0.699999988079071")));
}

TEST (StateSave, AmountAndSwitchTexts)
{
    struct Case
    {
        float enableValue;
        float beatValue;
        float amountValue;
        bool enableWritten;
        bool beatWritten;
        const char* amountText;
    };

    // Switch values as a host may leave them through setValue; at least 0.5 is on.
    const Case cases[] {
        { 1.0f, 0.0f, 0.0f, true, false, "0.0" },
        { 0.0f, 1.0f, 1.0f, false, true, "1.0" },
        { 0.3f, 0.5f, 0.5f, false, true, "0.5" },
        { 0.5f, 0.3f, 0.25f, true, false, "0.25" },
        { 0.49999997f, 0.7f, 0.123f, false, true, "0.1230000033974648" },
    };

    // Each case uses a fresh processor, so no value carries over from the previous case.
    for (const auto& c : cases)
    {
        const auto processor = makeProcessor();
        setRaw (*processor->enableParameter, c.enableValue);
        setRaw (*processor->beatParameter, c.beatValue);
        setRaw (*processor->amountParameter, c.amountValue);

        EXPECT_EQ (save (*processor), blob (savedText (c.enableWritten, c.beatWritten, c.amountText)))
            << c.enableValue << " " << c.beatValue << " " << c.amountValue;
    }
}

TEST (StateSave, ReplacesWhatTheBlockHeld)
{
    const auto processor = makeProcessor();
    // The block starts larger than the result and filled with a marker byte. A size of 118
    // afterwards shows the save replaces the old contents rather than appending to them.
    juce::MemoryBlock data (1000);
    data.fillWith (0xaa);

    processor->getStateInformation (data);

    ASSERT_EQ (data.getSize(), 118u);
    EXPECT_EQ (std::string (static_cast<const char*> (data.getData()), data.getSize()), save (*processor));
}

//==============================================================================
TEST_F (StateRestore, BlobsNotInTheFormChangeNothing)
{
    // Enable and Beat here match the start values used below, but Amount 0.9 differs from 0.25.
    // Because an accepted restore always notifies Amount, an empty record proves the blob was
    // refused.
    const auto valid = element (" dbEnable=\"0\" dbBeat=\"1\" dbMain=\"0.9\"");
    const auto validSize = static_cast<juce::uint32> (valid.size());

    // Entities from a DTD are parsed again as elements, so this one recurses
    // without end inside JUCE's parser; the padding tokens steer its buggy
    // sub-entity expansion into leaving the reference intact.
    const auto recursiveEntity = "<!DOCTYPE MYPLUGINSETTINGS [ " + repeated ("x ", 30)
                                 + "<!ENTITY a \"<b>&a;</b>\"> ]><MYPLUGINSETTINGS dbMain=\"0.9\">&a;</MYPLUGINSETTINGS>";

    // Every case must be refused outright. Some break the header or length: "header only" claims
    // one byte of text but has none, and "blob cut inside the element" keeps the header and all
    // but the last three characters and drops the terminator. Others break the UTF-8, the XML, or
    // the tag name. "state as a child" uses substr (39) to drop the declaration and nest the
    // element inside another.
    const std::pair<const char*, std::string> cases[] {
        { "empty", "" },
        { "header only", littleEndian (magic) + littleEndian (1) },
        { "nine bytes", littleEndian (magic) + littleEndian (1) + std::string (1, '\0') },
        { "wrong magic", littleEndian (magic + 1) + littleEndian (validSize) + valid + std::string (1, '\0') },
        { "magic byte-swapped", std::string ("\x21\x32\x43\x56", 4) + littleEndian (validSize) + valid },
        { "length zero", blobWithLength (valid, 0) },
        { "length with top bit", blobWithLength (valid, 0x80000000u) },
        { "length all ones", blobWithLength (valid, 0xffffffffu) },
        { "length cuts the element", blobWithLength (valid, validSize - 3) },
        { "blob cut inside the element", blob (valid).substr (0, 8 + valid.size() - 3) },
        { "zero byte inside the element", blob (valid.substr (0, 60) + std::string (1, '\0') + valid.substr (60)) },
        { "not XML", blob ("hello") },
        { "invalid UTF-8 in a value", blob (element (" dbMain=\"0" + repeated ("\xff", 40) + ".6\"")) },
        { "lone continuation byte", blob (element (" dbMain=\"0.6\" x=\"\x80\"")) },
        { "UTF-8 sequence cut by the end of the blob",
          littleEndian (magic) + littleEndian (0x7fffffff) + element (" dbMain=\"0.9\"") + "\xe2\x82" },
        { "unterminated attribute value", blob ("<MYPLUGINSETTINGS dbEnable=\"0\" dbBeat=\"1") },
        { "unclosed element", blob (declaration + std::string ("<MYPLUGINSETTINGS dbMain=\"0.9\"><child/>")) },
        { "other tag", blob ("<OTHERSETTINGS dbEnable=\"0\" dbBeat=\"1\" dbMain=\"0.9\"/>") },
        { "tag with a further character", blob ("<MYPLUGINSETTINGSX dbEnable=\"0\" dbBeat=\"1\" dbMain=\"0.9\"/>") },
        { "tag short of a character", blob ("<MYPLUGINSETTING dbEnable=\"0\" dbBeat=\"1\" dbMain=\"0.9\"/>") },
        { "state as a child", blob ("<Project>" + valid.substr (39) + "</Project>") },
        { "processing instruction inside the element", blob (element (" dbMain=\"0.9\"", "<?note?>text")) },
        { "second declaration after the element", blob (element (" dbMain=\"0.9\"") + "<?xml version=\"1.0\"?>") },
        { "recursive entity", blob (recursiveEntity) },
        { "hexadecimal reference cut off by the end of the text",
          blob (declaration + std::string ("<MYPLUGINSETTINGS dbMain=\"0.9\">&#x")) },
        { "reference to no character", blob (element (" dbMain=\"0.9\" x=\"&#0;\"")) },
        { "reference beyond U+10FFFF", blob (element (" dbMain=\"0.9\" x=\"&#x110000;\"")) },
        { "unknown entity", blob (element (" dbMain=\"0.9\" x=\"&nbsp;\"")) },
        { "markup as an entity name", blob (element (" dbMain=\"0.9\"", "&<a><b/></a>;")) },
        { "bare ampersand", blob (element (" dbMain=\"0.9\" x=\"a & b\"")) },
        { "recursive entity behind an overlong encoding of '<'", blob ("\xc0\xbc" + recursiveEntity.substr (1)) },
        { "nesting beyond any state of ours",
          blob (element (" dbMain=\"0.9\"", repeated ("<a>", 300) + repeated ("</a>", 300))) },
        { "nesting deep enough to overflow a stack", blob (element (" dbMain=\"0.9\"", repeated ("<a>", 200000))) },
        { "overlong encodings of '<'", blob (element (" dbMain=\"0.9\"", repeated ("\xc0\xbc"
                                                                                   "a>",
                                                                                   3))) },
        { "overlong encoding of a letter", blob (element (" dbMain=\"0.9\" x=\"\xe0\x81\xa1\"")) },
        { "UTF-16 surrogate", blob (element (" dbMain=\"0.9\" x=\"\xed\xa0\x80\"")) },
        { "code point beyond U+10FFFF", blob (element (" dbMain=\"0.9\" x=\"\xf4\x90\x80\x80\"")) },
    };

    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE (name);
        // The start is reset for every case so that an earlier case cannot mask a later one.
        setStart (false, true);
        restore (*processor, bytes);

        expectValues (false, true, startAmount);
        EXPECT_TRUE (recorder.notifications.empty());
    }

    // A null pointer with a nonzero size is also refused and changes nothing.
    processor->setStateInformation (nullptr, 100);
    expectValues (false, true, startAmount);
}

TEST_F (StateRestore, AcceptedBlobs)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool enable;
        bool beat;
        float amount;
        std::vector<int> notified;
    };

    // Each value is the opposite of the start state, so a full restore shows in all three
    // parameters.
    const auto all = " dbEnable=\"0\" dbBeat=\"1\" dbMain=\"0.5\"";

    // From Enable on, Beat off, Amount 0.25.
    const Case cases[] {
        { "all three", blob (element (all)), false, true, 0.5f, { 0, 1, 2 } },
        { "unchanged switches", blob (element (" dbEnable=\"1\" dbBeat=\"0\" dbMain=\"0.5\"")), true, false, 0.5f, { 2 } },
        { "only Amount", blob (element (" dbMain=\"0.6\"")), true, false, 0.6f, { 2 } },
        { "no attributes", blob (element ("")), true, false, startAmount, { 2 } },
        { "names in other case", blob (element (" DBENABLE=\"0\" dbbeat=\"1\" DbMain=\"0.9\"")), true, false, startAmount, { 2 } },
        { "tag in other case", blob (declaration + std::string ("<myPluginSettings") + all + "/>"), false, true, 0.5f, { 0, 1, 2 } },
        { "no declaration", blob ("<MYPLUGINSETTINGS" + std::string (all) + "/>"), false, true, 0.5f, { 0, 1, 2 } },
        { "well-formed UTF-8 in other attributes",
          blob (element (std::string (all) + " note=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\xf4\x8f\xbf\xbf\"")),
          false,
          true,
          0.5f,
          { 0, 1, 2 } },
        { "references",
          blob (element (std::string (all) + " x=\"&amp;&lt;&gt;&quot;&apos;&#60;&#x3c;&#x10FFFF;\"", "&#x3C;&amp;")),
          false,
          true,
          0.5f,
          { 0, 1, 2 } },
        { "document type declaration",
          blob ("<!DOCTYPE MYPLUGINSETTINGS>" + element (all).substr (39)),
          false,
          true,
          0.5f,
          { 0, 1, 2 } },
        { "comments around the element",
          blob (declaration + std::string ("<!-- saved --> <MYPLUGINSETTINGS") + all + "/> <!-- end -->"),
          false,
          true,
          0.5f,
          { 0, 1, 2 } },
        { "extra attributes and children",
          blob (element (" version=\"9\"" + std::string (all) + " dbMainX=\"0.9\"",
                         "<dbMain dbMain=\"0.9\"/>text<!-- note --><![CDATA[<x>]]>")),
          false,
          true,
          0.5f,
          { 0, 1, 2 } },
        { "children up to the nesting limit",
          blob (element (all, repeated ("<a>", 200) + repeated ("</a>", 200))),
          false,
          true,
          0.5f,
          { 0, 1, 2 } },
        // Cut short: whatever text is there is not what was saved.
        { "length field beyond the blob", blobWithLength (element (all), 100000), true, false, startAmount, {} },
        { "length field beyond the blob, no terminator",
          (littleEndian (magic) + littleEndian (0x7fffffff) + element (all)),
          true,
          false,
          startAmount,
          {} },
        { "zero byte ends the text", blob (element (all) + std::string (1, '\0') + "<garbage"), false, true, 0.5f, { 0, 1, 2 } },
    };

    // From these cases the rules are: a switch is notified only when its value changes, Amount is
    // notified on every accepted restore even when absent or unchanged, attribute names must match
    // exactly while the tag may differ in case, and a length field beyond the blob refuses it with
    // nothing notified.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setStart (true, false);
        restore (*processor, c.bytes);

        expectValues (c.enable, c.beat, c.amount);
        EXPECT_EQ (recorder.indices(), c.notified);
    }
}

TEST_F (StateRestore, SwitchValuesAreNotifiedOnlyWhenTheyChange)
{
    // Any text that reads as a nonzero number turns the switch on, including nan and 1e-300. Zero,
    // negative zero, text with no number, and 1e-400, which underflows to zero, leave it off.
    const std::pair<const char*, bool> values[] {
        { "1", true },
        { "0.4", true },
        { "2", true },
        { "-1", true },
        { " 1", true },
        { "1e-300", true },
        { "nan", true },
        { "0", false },
        { "-0", false },
        { "0.0", false },
        { "abc", false },
        { "", false },
        { "1e-400", false },
        { "1e-4294967297", false },
    };

    struct Switch
    {
        const char* attribute;
        int index;
        // A pointer to member lets one loop body reach either switch through the same code.
        juce::AudioParameterBool* SarnithAudioProcessor::*parameter;
    };

    const Switch switches[] { { "dbEnable", 0, &SarnithAudioProcessor::enableParameter },
                              { "dbBeat", 1, &SarnithAudioProcessor::beatParameter } };

    for (const auto& s : switches)
        for (const auto& [text, on] : values)
            for (const auto wasOn : { false, true })
            {
                SCOPED_TRACE (std::string (s.attribute) + "=\"" + text + "\" from " + (wasOn ? "on" : "off"));
                // Both switches start equal, and the blob carries only one attribute. The other
                // switch therefore keeps its value and must not appear in the notifications.
                setStart (wasOn, wasOn);
                restore (*processor, blob (element (std::string (" ") + s.attribute + "=\"" + text + "\"")));

                auto& parameter = *(processor.get()->*s.parameter);
                EXPECT_EQ (parameter.get(), on);
                // Whatever the text was, the stored normalised value is exactly 0 or 1.
                EXPECT_EQ (rawValue (parameter), on ? 1.0f : 0.0f);

                std::vector<int> expected;
                if (on != wasOn)
                    expected.push_back (s.index);
                // Amount is notified after the switch even though the blob carries no dbMain
                // attribute.
                expected.push_back (2);
                ASSERT_EQ (recorder.indices(), expected);

                if (on != wasOn)
                {
                    // The switch notification reports its new normalised value, 1 or 0.
                    EXPECT_EQ (recorder.notifications.front().value, on ? 1.0f : 0.0f);
                }
            }
}

TEST_F (StateRestore, AmountIsClampedSnappedAndAlwaysNotified)
{
    // Values are clamped to 0 to 1 and snapped to 0.001. For example, 0.1234 becomes 0.123,
    // 0.12351 becomes 0.124, 0.0004 becomes 0 and 0.0006 becomes 0.001. Leading spaces are skipped
    // and reading stops at the first character that does not fit, so "5e-1 2345678901" gives 0.5.
    // Text with no number gives 0, while nan keeps the start value.
    const std::pair<const char*, float> values[] {
        { "0.5", 0.5f },
        { "2", 1.0f },
        { "-1", 0.0f },
        { "abc", 0.0f },
        { "", 0.0f },
        { "0.1234", 0.123f },
        { "0.12351", 0.124f },
        { "0.0004", 0.0f },
        { "0.0006", 0.001f },
        { "  0.3xyz", 0.3f },
        { "1e300", 1.0f },
        { "-1e300", 0.0f },
        { "inf", 1.0f },
        { "-inf", 0.0f },
        { "1e-300", 0.0f },
        // Exponents beyond a 32-bit integer, in which 4294967297 wraps to 1.
        { "1e-4294967297", 0.0f },
        { "0.5e4294967297", 1.0f },
        { "0.5e+0000000000001", 1.0f },
        { "5e-1 2345678901", 0.5f },
        { "0.25", startAmount },
        { "nan", startAmount },
        { "-nan", startAmount },
    };

    for (const auto& [text, expected] : values)
    {
        SCOPED_TRACE (std::string ("dbMain=\"") + text + "\"");
        setStart (true, false);
        restore (*processor, blob (element (std::string (" dbMain=\"") + text + "\"")));

        const auto amount = processor->amountParameter->get();
        EXPECT_NEAR (amount, expected, 1e-6f);
        // The restored value must already lie on the grid, so snapping it again changes nothing.
        EXPECT_EQ (amount, processor->amountParameter->range.snapToLegalValue (amount));

        // Exactly one notification is sent, for Amount, even for "0.25" and "nan", where the value
        // does not change.
        ASSERT_EQ (recorder.indices(), std::vector<int> { 2 });
        const auto told = recorder.notifications.front().value;
        EXPECT_TRUE (told >= 0.0f && told <= 1.0f) << told;
        // A tolerance of half a grid step allows the notified value to be the one sent before
        // snapping.
        EXPECT_NEAR (told, amount, 0.0005f);
    }
}

TEST_F (StateRestore, RoundTrip)
{
    setRaw (*processor->enableParameter, 0.0f);
    setRaw (*processor->beatParameter, 1.0f);
    setRaw (*processor->amountParameter, 0.333f);
    const auto saved = save (*processor);

    const auto other = makeProcessor();
    // The saved text restores the very same float, and saving again reproduces the blob byte for
    // byte.
    restore (*other, saved);
    EXPECT_FALSE (other->enableParameter->get());
    EXPECT_TRUE (other->beatParameter->get());
    EXPECT_EQ (other->amountParameter->get(), processor->amountParameter->get());
    EXPECT_EQ (save (*other), saved);

    // Cleared so that only the second restore, into a processor that already holds these values,
    // is counted. Only Amount is notified there.
    recorder.notifications.clear();
    restore (*processor, saved);
    EXPECT_EQ (recorder.indices(), std::vector<int> { 2 });
    EXPECT_EQ (save (*processor), saved);
}

TEST_F (StateRestore, TheDefaultBlobRestoresTheDefaults)
{
    const auto defaults = save (*makeProcessor());
    // Starting opposite the defaults on both switches makes all three parameters change, so all
    // three are notified.
    setStart (false, true);

    restore (*processor, defaults);

    EXPECT_TRUE (processor->enableParameter->get());
    EXPECT_FALSE (processor->beatParameter->get());
    EXPECT_FLOAT_EQ (processor->amountParameter->get(), 0.7f);
    EXPECT_EQ (recorder.indices(), (std::vector<int> { 0, 1, 2 }));
}
