#include "editor/OwnedMenu.h"

void OwnedMenu::show (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> onResult)
{
    close();

    // The menu's window enters the modal state before showMenuAsync returns, on top of any other;
    // an empty menu shows no window.
    auto* modal = juce::ModalComponentManager::getInstance();
    const int before = modal->getNumModalComponents();
    menu.showMenuAsync (options, std::move (onResult));
    if (modal->getNumModalComponents() > before)
        window = modal->getModalComponent (0);
}

void OwnedMenu::close()
{
    if (auto* w = window.getComponent())
    {
        // As a dismissal does: the window is deleted after its callback, on the message loop.
        w->exitModalState (0);
        w->setVisible (false);
    }
    window = nullptr;
}
