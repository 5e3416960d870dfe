#pragma once

// The fixture the product editor's test files share.

#include "EditorTestHelpers.h"

namespace kd::test
{
// A processor and its editor as the host makes them (plug-in wrapper: no
// standalone window to look for).
struct EditorFixture : ::testing::Test
{
    void SetUp() override
    {
        tolerateXErrors();
        processor = std::make_unique<OrvixProcessor>();
    }

    void TearDown() override
    {
        editor.reset();
        pumpMessagesFor (20);
        processor.reset();
    }

    OrvixEditor& openEditor()
    {
        editor = std::make_unique<OrvixEditor> (*processor);
        editor->setVisible (true); // as the host window shows it; hit tests need it
        return *editor;
    }

    // The editor on a display large enough for any width, at that width.
    OrvixEditor& openEditorAt (int width, double scale = 1.0)
    {
        processor->uiWidth = width;
        auto& e = openEditor();
        moveToDisplay (e, 8000, 6000, scale);
        e.setSize (width, (int) ((float) width * e.aspectRatio));
        return e;
    }

    std::unique_ptr<OrvixProcessor> processor;
    std::unique_ptr<OrvixEditor> editor;
};
} // namespace kd::test
