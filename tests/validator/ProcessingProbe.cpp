/*
 * Each process call runs inside its own AllocationCounter scope, so only heap calls made during
 * that call are counted. The first call since a start or restart adds its allocations to the
 * forgiven total. Later calls add theirs to the counted totals that reportTo fails on, and
 * reportTo checks them only where the counter is available. The explicit instantiations at the end
 * supply the float and double versions, because the header declares process without defining it.
 */
#include "ProcessingProbe.h"

#include "AllocationCounter.h"
#include "Check.h"

ProcessingProbe::ProcessingProbe (AEffect& e) : effect (e) {}

template <typename Sample>
void ProcessingProbe::process (AudioBlock<Sample>& block, Placement placement, int channel)
{
    long allocations = 0;
    long frees = 0;

    {
        const AllocationCounter counter;
        block.process (effect, placement, channel);
        allocations = counter.allocations();
        frees = counter.frees();
    }

    // Frees in the forgiven call are not added anywhere; restart sets the flag again so the next
    // call is forgiven.
    if (nextCallIsFirst)
    {
        forgivenCount += allocations;
        nextCallIsFirst = false;
    }
    else
    {
        allocationCount += allocations;
        freeCount += frees;
    }

    ++callCount;

    const auto defect = block.findDefect();

    if (! defect.empty())
    {
        // Only the first defect is described, with its call number (for example "in call 3");
        // later defects only raise the count.
        if (defectiveCount == 0)
            firstDefectText = defect + " in call " + std::to_string (callCount);

        ++defectiveCount;
    }
}

void ProcessingProbe::reportTo (Check& check, const std::string& what) const
{
    check.expect (callCount > 0, what + ": no process call ran");
    check.expect (defectiveCount == 0, what + ": " + std::to_string (defectiveCount) + " block(s) with bad output, first: "
                                           + firstDefectText);

    if (AllocationCounter::isAvailable())
        check.expect (allocationCount == 0 && freeCount == 0,
                      what + ": " + std::to_string (allocationCount) + " allocation(s) and " + std::to_string (freeCount)
                          + " free(s) inside process calls after the first");
}

template void ProcessingProbe::process (AudioBlock<float>&, Placement, int);
template void ProcessingProbe::process (AudioBlock<double>&, Placement, int);
