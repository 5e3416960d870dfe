# The layers of the library and what each may not include. Each rule is a name
# listed in layer_rules, with <name>_files: the files it covers (globs of the
# source tree), and <name>_forbidden: include prefixes those files must not use.
# Kept apart from the check so that the check's own test walks the same rules.
set(layer_rules identifiers outside dsp processor tool_engines tools)

set(identifiers_files identifiers/*.h identifiers/*.cpp)
set(identifiers_forbidden outside/ processor/ dsp/ app/ editor/ modules/)

set(outside_files outside/*.h outside/*.cpp)
set(outside_forbidden identifiers/ processor/ dsp/ app/ editor/ modules/)

set(dsp_files dsp/*.h dsp/*.cpp)
set(dsp_forbidden processor/ app/ editor/ modules/)

set(processor_files processor/*.h processor/*.cpp)
set(processor_forbidden app/ editor/ modules/KD_core/ui/ modules/KD_core/editor/)

# The practice tools' audio-side engines, which the processor holds, and the
# take rescue, which runs beside the application on files alone: none of them
# reaches the application, the processor or any window code. Their folder also
# holds the tools' windows, so from it they may include only each other
# (<name>_confined: a folder from which the rule's files may include nothing
# but the rule's own files).
set(tool_engines_files
    modules/KD_core/tools/RecordingEngine.*
    modules/KD_core/tools/PitchDetector.*
    modules/KD_core/tools/TunerAnalyser.*
    modules/KD_core/tools/TunerNote.*
    modules/KD_core/tools/MetronomeEngine.*
    modules/KD_core/tools/MetronomeManager.*
    modules/KD_core/tools/TakeRescue.*
    modules/KD_core/tools/TakeHeader.*
    modules/KD_core/tools/TakeNames.*)
set(tool_engines_forbidden processor/ dsp/ app/ editor/ modules/KD_core/ui/ modules/KD_core/editor/)
set(tool_engines_confined modules/KD_core/tools/)

set(tools_files modules/KD_core/tools/*.h modules/KD_core/tools/*.cpp)
set(tools_forbidden processor/ editor/ modules/KD_core/editor/)
