# The layers check must fail on every forbidden folder of every rule, whether
# the include names it from the top of the tree or relative to the file, and
# must pass a tree that keeps to the rules. Each case is a small tree of its own
# under WORK_DIR holding one file of a layer with one include.
include(${CMAKE_CURRENT_LIST_DIR}/LayerRules.cmake)

set(check ${CMAKE_CURRENT_LIST_DIR}/CheckLayers.cmake)
set(mistakes "")
set(cases 0)

# Runs the check on `tree`; `expected` is the text its failure must name, or
# "" when the tree must pass.
function(expect_check tree expected what)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${check}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(expected STREQUAL "")
        if(NOT result EQUAL 0)
            set(mistakes "${mistakes}\n  ${what}: refused a tree that keeps to the rules:\n${out}" PARENT_SCOPE)
        endif()
    else()
        string(FIND "${out}" "${expected}" at)
        if(result EQUAL 0 OR at EQUAL -1)
            set(mistakes "${mistakes}\n  ${what}: not caught (wanted '${expected}'):\n${out}" PARENT_SCOPE)
        endif()
    endif()
endfunction()

foreach(rule IN LISTS layer_rules)
    # One concrete file of the layer from its first pattern.
    list(GET ${rule}_files 0 pattern)
    string(REPLACE ".*" ".cpp" file "${pattern}")
    string(REPLACE "*" "Stray" file "${file}")
    get_filename_component(folder "${file}" DIRECTORY)

    foreach(forbidden IN LISTS ${rule}_forbidden)
        string(MAKE_C_IDENTIFIER "${rule}_${forbidden}" tag)
        set(header "${forbidden}Above.h")
        file(RELATIVE_PATH relative "/top/${folder}" "/top/${header}")

        foreach(form top relative)
            set(tree "${WORK_DIR}/${tag}_${form}")
            file(REMOVE_RECURSE "${tree}")
            file(WRITE "${tree}/${header}" "#pragma once\n")
            if(form STREQUAL "top")
                file(WRITE "${tree}/${file}" "#include <vector>\n#include \"${header}\"\n")
            else()
                file(WRITE "${tree}/${file}" "#include \"${relative}\"\n")
            endif()
            expect_check("${tree}" "(${rule} may not include ${forbidden})" "${file} -> ${header} (${form})")
            math(EXPR cases "${cases} + 1")
        endforeach()
    endforeach()

    # A confined layer's file including a header of its folder that is not
    # one of the layer's own (a window beside an engine), by either form.
    foreach(confined IN LISTS ${rule}_confined)
        string(MAKE_C_IDENTIFIER "${rule}_confined" tag)
        foreach(form top relative)
            set(tree "${WORK_DIR}/${tag}_${form}")
            file(REMOVE_RECURSE "${tree}")
            file(WRITE "${tree}/${confined}StrayWindow.h" "#pragma once\n")
            if(form STREQUAL "top")
                file(WRITE "${tree}/${file}" "#include \"${confined}StrayWindow.h\"\n")
            else()
                file(WRITE "${tree}/${file}" "#include \"StrayWindow.h\"\n")
            endif()
            expect_check("${tree}" "(${rule} may include from ${confined} only its own files)" "${file} -> StrayWindow.h (${form})")
            math(EXPR cases "${cases} + 1")
        endforeach()
    endforeach()

    # The same file with a header of its own folder passes: for a confined
    # layer one of its own (the file's own header), for others any.
    if(DEFINED ${rule}_confined)
        string(REPLACE ".*" ".h" beside "${pattern}")
        get_filename_component(beside "${beside}" NAME)
    else()
        set(beside "Beside.h")
    endif()
    set(tree "${WORK_DIR}/${rule}_clean")
    file(REMOVE_RECURSE "${tree}")
    file(WRITE "${tree}/${folder}/${beside}" "#pragma once\n")
    file(WRITE "${tree}/${file}" "#include \"${beside}\"\n#include \"${folder}/${beside}\"\n#include <juce_core/juce_core.h>\n")
    expect_check("${tree}" "" "${file} with headers of its own folder")
endforeach()

# A tree with no file of any layer proves nothing and must say so.
file(REMOVE_RECURSE "${WORK_DIR}/empty")
file(MAKE_DIRECTORY "${WORK_DIR}/empty")
expect_check("${WORK_DIR}/empty" "nothing checked:" "an empty tree")

if(mistakes)
    message(FATAL_ERROR "the layers check let through or refused wrongly:${mistakes}")
endif()
message(STATUS "the layers check caught all ${cases} wrong includes")
