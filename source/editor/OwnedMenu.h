#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A pop-up menu that closes when its owner goes. The framework keeps a menu open after the
// component it was shown at has been deleted (the host closed the window while it was open),
// so the menu would float there with nothing behind it.
class OwnedMenu
{
public:
    OwnedMenu() = default;
    ~OwnedMenu() { close(); }

    // Shows `menu` (closing the one shown before); onResult gets 0 when it was dismissed or closed.
    void show (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> onResult);
    // Closes the menu if it is still open; its answer is 0.
    void close();

    // The menu's window while it is on screen, or nullptr.
    juce::Component* getWindow() const noexcept { return window.getComponent(); }

private:
    juce::Component::SafePointer<juce::Component> window;

    JUCE_DECLARE_NON_COPYABLE (OwnedMenu)
};
