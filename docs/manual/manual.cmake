# The user manual: Markdown and pictures in docs/manual, made into a PDF with
# pandoc and WeasyPrint in our own style and fonts. It is placed beside the
# application in the build tree and installed to
# <prefix>/share/<product folder>/, where the editor's "User Manual" finds it.
find_program(KD_PANDOC pandoc)
find_program(KD_WEASYPRINT weasyprint)

set(KD_MANUAL_FILE_NAME "Orvix - ZEV T_Amber 100 - User Manual.pdf")
set(KD_MANUAL_SOURCE_DIR ${PROJECT_SOURCE_DIR}/docs/manual)
set(KD_MANUAL_BUILD_DIR ${CMAKE_BINARY_DIR}/manual)
set(KD_MANUAL_PDF "${KD_MANUAL_BUILD_DIR}/${KD_MANUAL_FILE_NAME}")

if(KD_PANDOC AND KD_WEASYPRINT)
    file(GLOB kd_manual_images CONFIGURE_DEPENDS ${KD_MANUAL_SOURCE_DIR}/images/*.png)
    file(GLOB kd_manual_fonts ${PROJECT_SOURCE_DIR}/resources/BinaryData/Montserrat_*.ttf)

    add_custom_command(OUTPUT "${KD_MANUAL_PDF}"
        COMMAND ${CMAKE_COMMAND} -E make_directory ${KD_MANUAL_BUILD_DIR}/fonts ${KD_MANUAL_BUILD_DIR}/images
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${kd_manual_fonts} ${KD_MANUAL_BUILD_DIR}/fonts/
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${kd_manual_images} ${KD_MANUAL_BUILD_DIR}/images/
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KD_MANUAL_SOURCE_DIR}/manual.css ${KD_MANUAL_BUILD_DIR}/
        COMMAND ${KD_PANDOC} ${KD_MANUAL_SOURCE_DIR}/manual.md --standalone --css manual.css
                --resource-path=${KD_MANUAL_BUILD_DIR} --pdf-engine=${KD_WEASYPRINT}
                --pdf-engine-opt=--base-url=${KD_MANUAL_BUILD_DIR}/ -o "${KD_MANUAL_PDF}"
        WORKING_DIRECTORY ${KD_MANUAL_BUILD_DIR}
        DEPENDS ${KD_MANUAL_SOURCE_DIR}/manual.md ${KD_MANUAL_SOURCE_DIR}/manual.css ${kd_manual_images} ${kd_manual_fonts}
        COMMENT "Making the user manual"
        VERBATIM)
    add_custom_target(kd_user_manual ALL DEPENDS "${KD_MANUAL_PDF}")

    # Beside the application in the build tree, so that a build that is not
    # installed finds its manual too.
    add_custom_command(TARGET kd_user_manual POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:Orvix>
        COMMAND ${CMAKE_COMMAND} -E copy_if_different "${KD_MANUAL_PDF}" $<TARGET_FILE_DIR:Orvix>/
        VERBATIM)

    include(GNUInstallDirs)
    install(FILES "${KD_MANUAL_PDF}" DESTINATION "${CMAKE_INSTALL_DATADIR}/Orvix - ZEV T_Amber 100")
else()
    message(STATUS "pandoc or weasyprint not found: the user manual is not built")
endif()
