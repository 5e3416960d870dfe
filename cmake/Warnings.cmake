# Warnings apply to our own code only: the JUCE sources are compiled without them.
function(kd_enable_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
        -Wcast-align -Wunused -Wdouble-promotion
        -Wformat=2 -Wimplicit-fallthrough
        # JUCE's own headers trip these through its inline code
        -Wno-dangling-pointer)
endfunction()
