#pragma once

#include "modules/KD_core/ui/FloatPrecisionComponents.h"

#include <array>
#include <functional>
#include <memory>

// The cabinet button of the bottom row: a drawing of the current cabinet choice
// (0 first built-in cabinet, 1 none, 2 custom impulse response, 3 second
// built-in cabinet), with a brighter drawing under the mouse. In the editor the
// impulse-response list lies over it and drives its hover flag. Message thread.
class CabMenuButton : public FloatPrecisionComponent
{
public:
    CabMenuButton();

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    // Which drawing slot a choice shows (see drawingNames).
    static int drawingIndexFor (int choice, bool hovered) noexcept;

    // The drawings in slot order. A drawing whose resource is missing leaves its
    // slot empty; the others keep their slots.
    static constexpr std::array<const char*, 8> drawingNames { "CAB_1_svg",        "CAB_1_hover_svg", "CAB_2_svg",
                                                               "CAB_2_hover_svg",  "CAB_off_hover_svg", "CAB_off_svg",
                                                               "CAB_IR_hover_svg", "CAB_IR_svg" };

    std::function<void()> additionalOnMouseEnter = [] {};
    std::function<void()> additionalOnMouseExit = [] {};
    int shownChoice = 0;
    bool hover = false;
    std::array<std::unique_ptr<juce::Drawable>, drawingNames.size()> drawings;
};
