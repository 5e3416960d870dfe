#pragma once

#include <juce_core/juce_core.h>

// Attribute names of "Settings.xml" and the product's folder names. Each
// including unit holds its own copy.
namespace kd::settings
{
static const juce::String recOggFormat { "rec-ogg-format" };                 // bool
static const juce::String recFolderDir { "rec-folder-dir" };                 // folder path
static const juce::String dontShowTooltips { "dont-show-tooltips" };         // defined, unused
static const juce::String tooltipsLanguage { "tooltips-language" };          // defined, unused
static const juce::String dontShowValuePopups { "dont-show-value-popups" };  // bool

static const juce::String makerFolder { "Kalder Digital" };
static const juce::String productTitle { "Orvix - ZEV T_Amber 100" };

// Kept for the product family; nothing reads it and "-user-" is never replaced.
static const juce::String appDataPath { "-user-/Library/Application Support/" + makerFolder + "/" + productTitle };
} // namespace kd::settings
