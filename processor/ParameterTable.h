/*
    The host parameters, in the order hosts number them: each one's ID (also its
    attribute in the saved state), name, kind, range and default. The processor
    builds its parameters and its state from it, the editor finds them by it and
    the VST boundary learns from it which are switches; plain C++ for the boundary.
*/

#pragma once

#include <array>
#include <cstddef>

struct ParameterTable
{
    /** A parameter's place in the table is its host index. */
    enum Index
    {
        enable,
        beat,
        amount,
        count
    };

    struct Parameter
    {
        const char* id;
        const char* name;

        // A switch is on or off and saved as 1 or 0; the others are saved as numbers.
        bool isSwitch;

        // For a switch, 1 is on and 0 is off.
        double defaultValue;

        // The rest is for parameters that are not switches: the range, the grid
        // its values move on, and a coarser step whose decimals the value text shows.
        double minimum;
        double maximum;
        double step;
        double textStep;
    };

    static constexpr std::array<Parameter, count> parameters { {
        { "dbEnable", "Enable", true, 1.0, 0.0, 1.0, 1.0, 1.0 },
        { "dbBeat", "Beat", true, 0.0, 0.0, 1.0, 1.0, 1.0 },
        { "dbMain", "Amount", false, 0.7, 0.0, 1.0, 0.001, 0.01 },
    } };

    // A switch's stored value may lie anywhere in 0..1 when a host sets it
    // directly; from this on it counts as on.
    static constexpr float switchOnFrom = 0.5f;

    static constexpr const Parameter& at (Index index) { return parameters[static_cast<std::size_t> (index)]; }

    /** Any host index, including those of no parameter. */
    static constexpr bool isSwitch (int index)
    {
        return index >= 0 && index < count && parameters[static_cast<std::size_t> (index)].isSwitch;
    }
};
