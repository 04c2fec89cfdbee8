// Writes the bundle's description files: write-lv2-turtle BUNDLE_DIR
#include "Lv2Turtle.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: write-lv2-turtle BUNDLE_DIR\n";
        return 2;
    }
    // Presets are saved from real processors, so JUCE must be up before writeBundle runs and stay
    // up until it returns.
    const juce::ScopedJuceInitialiser_GUI juce;
    return lv2shell::turtle::writeBundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])) ? 0 : 1;
}
