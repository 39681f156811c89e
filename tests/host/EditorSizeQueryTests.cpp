/*
    effEditGetRect while no editor is open, through the built binary: the answer
    is the window's size at the content scale set, and the query leaves nothing
    behind that a later effClose from a worker thread would wait for while the
    host's GUI thread waits for that worker. Each case runs in a child process.
*/

#include "ChildCase.h"
#include "EditorIdling.h"
#include "HostWindow.h"
#include "LoopbackHttpServer.h"
#include "UpdateCheckRedirect.h"
#include "VstHost.h"
#include "WorkerClose.h"

#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
    using namespace std::chrono_literals;
    using Size = std::pair<int, int>;

    // Well under a second in a plain build; sanitizers slow everything several times.
    constexpr std::chrono::milliseconds promptly = 1s * SARNITH_SLOWDOWN;

    constexpr VstInt32 fourCharacters (const char (&code)[5])
    {
        return static_cast<VstInt32> ((static_cast<unsigned> (code[0]) << 24) | (static_cast<unsigned> (code[1]) << 16)
                                      | (static_cast<unsigned> (code[2]) << 8) | static_cast<unsigned> (code[3]));
    }

    void setContentScale (VstHost& host, float scale)
    {
        host.dispatch (effVendorSpecific, fourCharacters ("PreS"), fourCharacters ("AeCs"), nullptr, scale);
    }

    std::optional<Size> editorSize (VstHost& host)
    {
        ERect* rect = nullptr;

        if (host.dispatch (effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr)
            return std::nullopt;

        return Size { rect->right - rect->left, rect->bottom - rect->top };
    }

    std::string text (const std::optional<Size>& size)
    {
        return size ? std::to_string (size->first) + " x " + std::to_string (size->second) : "no rect";
    }

    //==============================================================================
    struct SizeCase
    {
        const char* name;
        std::vector<float> scales;     // set in this order before the first query
        Size size;                     // what the first query answers
        bool editorBetween;            // then an editor is opened in a host window, idled and closed
        std::optional<float> rescale;  // then this factor is set
        Size sizeAfter;                // and a second query answers this
    };

    void PrintTo (const SizeCase& c, std::ostream* out) { *out << c.name; }

    /** Opens the editor in a window of the host's, checks the size it shows and
        answers, and closes it again. */
    void openIdleAndClose (ChildCase& child, VstHost& host, Size size)
    {
        const HostWindow window (480, 640);
        child.expect (host.dispatch (effEditOpen, 0, 0, window.handle()) != 0, "effEditOpen answered 0");

        const auto shows = idleUntil (host, [&] { const auto c = window.children(); return c.size() == 1 && c[0].viewable; });
        child.expect (shows, "the editor never showed");

        if (shows)
        {
            const auto shown = window.children().front();
            child.expect (Size { shown.width, shown.height } == size,
                          "the editor's window is " + text (Size { shown.width, shown.height }) + ", the query answered " + text (size));
        }

        const auto answered = editorSize (host);
        child.expect (answered == size, "with the editor open the query answers " + text (answered) + ", before " + text (size));

        idleFor (host, 100ms);
        host.dispatch (effEditClose);
        child.expect (window.children().empty(), "effEditClose left a window in the host's");
    }

    [[noreturn]] void runSizeCase (const SizeCase& c)
    {
        ChildCase child (30 * SARNITH_SLOWDOWN);

        {
            // An editor's update check asks this server, not the network.
            const LoopbackHttpServer updateServer;
            redirectUpdateChecksTo (updateServer.baseAddress());

            VstHost host (SARNITH_PLUGIN_PATH);
            host.open();

            for (const auto factor : c.scales)
                setContentScale (host, factor);

            const auto first = editorSize (host);
            child.expect (first == c.size, "the query answered " + text (first) + ", not " + text (c.size));

            if (c.editorBetween)
                openIdleAndClose (child, host, c.size);

            if (c.rescale)
                setContentScale (host, *c.rescale);

            const auto second = editorSize (host);
            child.expect (second == c.sizeAfter, "the second query answered " + text (second) + ", not " + text (c.sizeAfter));

            if (! closeOnWorkerWhileGuiThreadWaits (host, promptly))
            {
                child.expect (false, "effClose on a worker had not returned after "
                                         + std::to_string (promptly.count())
                                         + " ms while the GUI thread waited for it");

                // The stuck close holds the effect and the library: nothing may touch them.
                child.finish();
            }

            redirectUpdateChecksTo ({});
        }

        child.finish();
    }

    class EditorSizeWithoutEditor : public ::testing::TestWithParam<SizeCase>
    {};

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const Size atOne { 360, 580 }, atOneAndAHalf { 540, 870 }, atTwo { 720, 1160 }, atMost { 1440, 2320 };

    const SizeCase sizeCases[] {
        { "QueryAtOne", {}, atOne, false, {}, atOne },
        { "QueryAtOneAndAHalf", { 1.5f }, atOneAndAHalf, false, {}, atOneAndAHalf },
        { "QueryAtTwo", { 2.0f }, atTwo, false, {}, atTwo },
        { "QueryLimitedToFourTimes", { 8.0f }, atMost, false, {}, atMost },
        { "QueryAfterFactorsThatAreNoScale", { 1.5f, 0.0f, nan, -2.0f }, atOneAndAHalf, false, {}, atOneAndAHalf },
        { "QueryRescaledQueryAgain", {}, atOne, false, 2.0f, atTwo },
        { "QueryThenEditorAtOne", {}, atOne, true, {}, atOne },
        { "QueryThenEditorAtOneAndAHalf", { 1.5f }, atOneAndAHalf, true, {}, atOneAndAHalf },
        { "QueryThenEditorThenRescaled", {}, atOne, true, 1.25f, { 450, 725 } },
    };
}

TEST_P (EditorSizeWithoutEditor, AnswersTheScaledSizeAndCloseFromAWorkerReturns)
{
    EXPECT_CHILD_PASSES (runSizeCase (GetParam()));
}

INSTANTIATE_TEST_SUITE_P (Cases, EditorSizeWithoutEditor, ::testing::ValuesIn (sizeCases),
                          [] (const auto& info) { return std::string (info.param.name); });
