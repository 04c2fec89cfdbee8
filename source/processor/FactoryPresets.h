#pragma once

#include <utility>
#include <vector>

class BrakkorProcessor;

// A factory sound: only the parameters that give it its character; the rest stay at default.
struct FactoryPreset
{
    const char* name;
    std::vector<std::pair<const char*, float>> values; // parameter id, plain value
};

// The nine factory presets in menu order, built once on first use and shared by every instance.
const std::vector<FactoryPreset>& getFactoryPresets();

// Resets every parameter to its default, then applies the preset's values. Out-of-range indices
// change nothing.
void applyFactoryPreset (BrakkorProcessor& processor, int index);
