# Flags for our own code. The band shaper must produce the same bits on every
# build, so floating-point contraction is off and fast-math is never used.

add_library(sarnith_warnings INTERFACE)
target_compile_options(sarnith_warnings INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -ffp-contract=off -fno-fast-math>)

# Sanitizers apply to everything in the build (JUCE included), so that the
# runtime sees every allocation and every thread.
if(SARNITH_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(SARNITH_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT SARNITH_SANITIZE STREQUAL "")
    message(FATAL_ERROR "SARNITH_SANITIZE must be empty, 'address' or 'thread'")
endif()

# Fuzz builds give libFuzzer coverage feedback from all code, JUCE included.
if(SARNITH_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
