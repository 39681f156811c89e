/*
    The threads this process runs, as the kernel counts them: the only way to
    see a detached thread (the update check's worker) end from outside.
*/

#pragma once

int runningThreads();
