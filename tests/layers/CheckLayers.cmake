# Fails when a source file of a layer includes a header of a layer above it.
# Each rule: folder, then the include prefixes its files must not use.
set(rules
    "identifiers|outside/;processor/;dsp/;app/;editor/;modules/"
    "outside|processor/;dsp/;app/;editor/;modules/"
    "dsp|processor/;app/;editor/;modules/KD_core/editor/"
    "processor|app/;editor/;modules/KD_core/ui/;modules/KD_core/editor/"
    "modules/KD_core/tools|editor/;processor/")

set(failures "")
foreach(rule IN LISTS rules)
    string(REPLACE "|" ";" parts "${rule}")
    list(GET parts 0 folder)
    list(REMOVE_AT parts 0)
    file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line IN LISTS includes)
            foreach(forbidden IN LISTS parts)
                if(line MATCHES "include[ \t]*[\"<]${forbidden}")
                    file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
                    string(APPEND failures "\n  ${name}: ${line}")
                endif()
            endforeach()
        endforeach()
    endforeach()
endforeach()

if(failures)
    message(FATAL_ERROR "includes against the layers' direction:${failures}")
endif()
message(STATUS "every include follows the layers' direction")
