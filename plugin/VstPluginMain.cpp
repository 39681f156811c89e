/*
    The plug-in's exported VST 2.4 entry point. JUCE's own is compiled under
    another name (see CMakeLists.txt) and reached only through our boundary.
*/

#include "JuceDisplayErrors.h"
#include "VstBoundary.h"
#include "WindowManagerAtoms.h"

extern "C" AEffect* sarnithJuceVSTPluginMain (audioMasterCallback);

#if defined(_WIN32)
#define SARNITH_EXPORT __declspec(dllexport)
#else
#define SARNITH_EXPORT __attribute__ ((visibility ("default")))
#endif

extern "C" SARNITH_EXPORT AEffect* VSTCALLBACK VSTPluginMain (audioMasterCallback host);

extern "C" SARNITH_EXPORT AEffect* VSTCALLBACK VSTPluginMain (audioMasterCallback host)
{
    // JUCE opens its X display while its entry point runs.
    const WindowManagerAtoms atoms;
    auto* const effect = VstBoundary::create (host, &sarnithJuceVSTPluginMain);
    JuceDisplayErrors::keepFromHost();
    return effect;
}
